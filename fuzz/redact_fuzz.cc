// Key replacement and JSON redaction against a plain reference of the rule:
// at each position the first pattern (in pair order) that begins there is
// replaced and the scan resumes after it; otherwise the byte is kept. The
// first pattern is compared byte for byte; the other two are escaped forms,
// whose escapes' hexadecimal digits match in either case.
//
// The input is cut at its first three NUL bytes into three patterns; what
// follows is the text. The first pattern also serves as the API key.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "json/reader.h"
#include "output/redact.h"
#include "output/secret_replacer.h"
#include "url/escape.h"

namespace pv::fuzz {
namespace {

constexpr std::string_view marker = "[REDACTED]";

// A pattern of the reference: its text, and whether it is an escaped form.
struct ReferencePattern {
  std::string text;
  bool escaped;
};

bool isHex(char c) {
  return std::string_view("0123456789abcdefABCDEF").find(c) != std::string_view::npos;
}

char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `pattern` occurs in `text` at `at`, compared character by character:
// in an escaped pattern the two characters after a "%" that two hex digits
// follow are compared without regard to case.
bool occursAt(std::string_view text, std::size_t at, const ReferencePattern& pattern) {
  const std::string& want = pattern.text;
  if (want.empty() || text.size() - at < want.size()) return false;
  std::size_t digitsLeft = 0;
  for (std::size_t k = 0; k < want.size(); ++k) {
    const char got = text[at + k];
    if (digitsLeft > 0) {
      --digitsLeft;
      if (asciiLower(got) != asciiLower(want[k])) return false;
      continue;
    }
    if (pattern.escaped && want[k] == '%' && k + 2 < want.size() && isHex(want[k + 1]) &&
        isHex(want[k + 2])) {
      digitsLeft = 2;
    }
    if (got != want[k]) return false;
  }
  return true;
}

std::string referenceReplace(std::string_view text, const std::vector<ReferencePattern>& patterns) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const ReferencePattern* found = nullptr;
    for (const ReferencePattern& pattern : patterns) {
      if (occursAt(text, i, pattern)) {
        found = &pattern;
        break;
      }
    }
    if (found != nullptr) {
      out += marker;
      i += found->text.size();
    } else {
      out += text[i];
      ++i;
    }
  }
  return out;
}

std::string percentByte(unsigned char byte) {
  static const char hex[] = "0123456789ABCDEF";
  return {'%', hex[byte >> 4], hex[byte & 15]};
}

bool isUnreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

std::string referenceFormEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (isUnreserved(c)) {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += percentByte(static_cast<unsigned char>(c));
    }
  }
  return out;
}

std::string referenceSegmentEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (isUnreserved(c) || std::string_view("$&+:=@").find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += percentByte(static_cast<unsigned char>(c));
    }
  }
  return out;
}

// Checks one replacer against the reference over `text`.
void checkReplacer(const SecretReplacer& replacer, const std::vector<ReferencePattern>& patterns,
                   std::string_view text) {
  const std::string expected = referenceReplace(text, patterns);
  require(replacer.replace(text) == expected, "replace follows the rule");
  const bool changed = expected != text;
  std::optional<std::string> ifChanged = replacer.replaceIfChanged(text);
  require(ifChanged.has_value() == changed, "replaceIfChanged tells a change");
  require(!ifChanged || *ifChanged == expected, "replaceIfChanged gives the replaced text");
  require(replacer.changes(text) == changed, "changes tells a change");
}

// The redaction of a decoded value as a new value, recursively.
JsonValue referenceRedact(const JsonValue& value, const std::vector<ReferencePattern>& patterns) {
  if (value.isString()) return JsonValue::string(referenceReplace(value.asString(), patterns));
  if (value.isNumber()) {
    JsonText number = value.numberText();
    std::string replaced = referenceReplace(number.view(), patterns);
    if (replaced != number.view()) return JsonValue::string(replaced);
    return value;
  }
  if (const JsonArray* array = value.ifArray()) {
    JsonArray items;
    for (const JsonValue& element : *array) items.push_back(referenceRedact(element, patterns));
    return JsonValue::array(std::move(items));
  }
  if (const JsonObject* object = value.ifObject()) {
    JsonObject kept;
    for (const auto& member : *object) {
      if (referenceReplace(member.key, patterns) != member.key) continue;
      kept.set(member.key, referenceRedact(member.value, patterns));
    }
    return JsonValue::object(std::move(kept));
  }
  return value;
}

std::size_t depth(const JsonValue& value) {
  std::size_t deepest = 0;
  std::vector<std::pair<const JsonValue*, std::size_t>> pending{{&value, 1}};
  while (!pending.empty()) {
    auto [current, level] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, level);
    if (const JsonArray* array = current->ifArray()) {
      for (const JsonValue& element : *array) pending.emplace_back(&element, level + 1);
    } else if (const JsonObject* object = current->ifObject()) {
      for (const auto& member : *object) pending.emplace_back(&member.value, level + 1);
    }
  }
  return deepest;
}

void checkRedact(std::string_view text, const std::string& key,
                 const std::vector<ReferencePattern>& patterns) {
  Result<JsonValue> original = parseJson(text);
  if (!original.ok()) return;
  Result<JsonValue> copy = parseJson(text);
  JsonValue redacted = redact(original->share(), secretReplacer(key));
  if (original->isArray() || original->isObject()) {
    require(sameValue(redacted, *original), "containers are redacted in place");
  }
  // The reference recurses; deep documents are left to the run above, which
  // must merely not fail.
  if (depth(*copy) > 500) return;
  require(sameValue(redacted, referenceRedact(*copy, patterns)), "redact follows the rule");
}

}  // namespace
}  // namespace pv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pv::fuzz;
  std::string_view input = asText(data, size);
  std::array<std::string, 3> patterns;
  for (std::string& pattern : patterns) {
    std::size_t end = input.find('\0');
    if (end == std::string_view::npos) end = input.size();
    pattern = std::string(input.substr(0, end));
    input.remove_prefix(std::min(input.size(), end + 1));
  }
  const std::string_view text = input;

  using pv::PatternKind;
  const pv::SecretReplacer replacer({pv::SecretPattern{patterns[0], PatternKind::Exact},
                                     pv::SecretPattern{patterns[1], PatternKind::PercentEscaped},
                                     pv::SecretPattern{patterns[2], PatternKind::PercentEscaped}});
  checkReplacer(replacer, {{patterns[0], false}, {patterns[1], true}, {patterns[2], true}}, text);

  const std::string& key = patterns[0];
  const std::string form = referenceFormEscape(key);
  const std::string segment = referenceSegmentEscape(key);
  require(pv::escapeForm(key) == form, "form escaping");
  require(pv::escapePathSegment(key) == segment, "path-segment escaping");
  const std::vector<ReferencePattern> keyPatterns = {{key, false}, {form, true}, {segment, true}};
  checkReplacer(pv::secretReplacer(key), keyPatterns, text);
  checkRedact(text, key, keyPatterns);
  return 0;
}
