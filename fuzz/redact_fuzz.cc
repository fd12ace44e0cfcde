// Key replacement, redaction in the written form and JSON redaction against
// plain references.
//
// Input: the first byte picks the reader's buffer size and piece size where
// the text is read as JSON (readShapeFor); the rest is cut at its first three
// NUL bytes into three patterns, and what follows is the text. The first
// pattern also serves as the API key.
//
// Checks:
// - SecretReplacer against the replacement rule: at each position the first
//   pattern (in order) that begins there is replaced and the scan resumes
//   after it; otherwise the byte is kept. The first pattern is compared byte
//   for byte, the other two as escaped forms, whose escapes' hex digits match
//   in either case. The same for secretReplacer of the key, with the form
//   and path-segment escapings, which are checked against references too.
// - The written forms (as it is, terminal text, JSON string, JSON string on
//   a terminal) against references of their escapes; for each form,
//   writtenSecretReplacer against the rule with its four patterns, and
//   redactWritten against a reference of redaction in the written form (a
//   match that begins or ends inside an escape or a character takes the
//   whole of it; as it is, bytes are the units), which for a text without
//   escapes is the plain rule as long as no match cuts a character. Once the
//   result is escaped in its form (the terminal escaping, the JSON writer's
//   string escaping, or nothing), the written text holds no form of the key
//   that does not overlap a "[REDACTED]".
// - redact of the text read as JSON, in both JSON forms, against a reference
//   that redacts each key, string and number the same way, and the document
//   written from it holds no form of the key in any string or number.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "json/reader.h"
#include "json/writer.h"
#include "output/redact.h"
#include "output/secret_replacer.h"
#include "output/terminal_text.h"
#include "output/written_redaction.h"
#include "url/escape.h"
#include "written_reference.h"

namespace pv::fuzz {
namespace {

constexpr std::size_t kWrittenTextLimit = 16 * 1024;

constexpr std::array<WrittenForm, 4> writtenForms = {WrittenForm::AsItIs, WrittenForm::TerminalText,
                                                     WrittenForm::JsonString,
                                                     WrittenForm::TerminalJsonString};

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

// Redaction in the written form: the rule applied to `text` as written in
// `form`, where each match grows to the whole of every unit (escape or
// character) it begins or ends in, and what is left between the matches is
// the text's own. As it is, the units are bytes: the plain rule. Nothing when
// that gives back `text`.
std::optional<std::string> referenceRedactWritten(std::string_view text, WrittenForm form,
                                                  const std::vector<ReferencePattern>& patterns) {
  if (form == WrittenForm::AsItIs) {
    std::string replaced = referenceReplace(text, patterns);
    if (replaced == text) return std::nullopt;
    return replaced;
  }
  const ReferenceWritten written = referenceWritten(text, form);
  // unitAt[i]: the unit that holds written byte i.
  std::vector<std::size_t> unitAt(written.text.size());
  for (std::size_t u = 0; u < written.units.size(); ++u) {
    for (std::size_t i = written.units[u].writtenBegin; i < written.units[u].writtenEnd; ++i) {
      unitAt[i] = u;
    }
  }
  std::string out;
  std::size_t copiedUnits = 0;  // units before this one are in `out`
  std::size_t at = 0;           // in the written text
  while (at < written.text.size()) {
    const ReferencePattern* found = firstAt(written.text, at, patterns);
    if (found == nullptr) {
      ++at;
      continue;
    }
    const std::size_t first = unitAt[at];
    const std::size_t last = unitAt[at + found->text.size() - 1];
    for (std::size_t u = copiedUnits; u < first; ++u) {
      out += text.substr(written.units[u].rawBegin,
                         written.units[u].rawEnd - written.units[u].rawBegin);
    }
    out += marker;
    copiedUnits = last + 1;
    at = written.units[last].writtenEnd;
  }
  for (std::size_t u = copiedUnits; u < written.units.size(); ++u) {
    out +=
        text.substr(written.units[u].rawBegin, written.units[u].rawEnd - written.units[u].rawBegin);
  }
  if (out == text) return std::nullopt;
  return out;
}

// The four patterns of writtenSecretReplacer(key, form).
std::vector<ReferencePattern> writtenPatterns(const std::string& key, WrittenForm form) {
  return {{key, false},
          {referenceWritten(key, form).text, false},
          {referenceFormEscape(key), true},
          {referenceSegmentEscape(key), true}};
}

// `text` as the program writes it in `form`, by the program's own code.
std::string escapedAsWritten(const std::string& text, WrittenForm form) {
  switch (form) {
    case WrittenForm::AsItIs:
      return text;
    case WrittenForm::TerminalText:
      return escapeForTerminal(text);
    case WrittenForm::JsonString:
    case WrittenForm::TerminalJsonString: {
      // A whole document of one string: its quotes and line feed cut off.
      ChunkedText document;
      appendJsonDocument(
          document, JsonValue::string(text),
          form == WrittenForm::JsonString ? JsonEscaping::Standard : JsonEscaping::TerminalSafe);
      const std::string whole = document.text();
      require(whole.size() >= 3 && whole.front() == '"' && whole.ends_with("\"\n"),
              "a string is written as one quoted line");
      return whole.substr(1, whole.size() - 3);
    }
  }
  return text;
}

void checkWritten(std::string_view text, const std::string& key) {
  // Escapes and matches are local: longer texts add nothing but time here,
  // and are still read as JSON and redacted below.
  if (text.size() > kWrittenTextLimit) return;
  for (WrittenForm form : writtenForms) {
    const ReferenceWritten written = referenceWritten(text, form);
    require(writtenForm(text, form) == written.text, "the written form follows its escapes");
    require(escapedAsWritten(std::string(text), form) == written.text,
            "the output is written in the written form");

    const std::vector<ReferencePattern> patterns = writtenPatterns(key, form);
    if (!naiveAffordable(written.text.size() + marker.size() * text.size(), patterns)) continue;
    const SecretReplacer replacer = writtenSecretReplacer(key, form);
    checkReplacer(replacer, patterns, text);

    const std::optional<std::string> redacted = redactWritten(text, form, replacer);
    require(redacted == referenceRedactWritten(text, form, patterns),
            "redaction in the written form follows the rule");
    // Without escapes, the plain rule, unless a match cuts a character: a
    // key whose forms are whole characters cuts none.
    const bool wholeCharacters = std::all_of(patterns.begin(), patterns.end(),
                                             [](const auto& p) { return isValidUtf8(p.text); });
    if (written.text == text && (wholeCharacters || form == WrittenForm::AsItIs)) {
      const std::string plain = referenceReplace(text, patterns);
      require(redacted.value_or(std::string(text)) == plain,
              "without escapes the written form's redaction is the plain rule");
    }
    const std::string shown = escapedAsWritten(redacted.value_or(std::string(text)), form);
    require(!holdsUnmarked(shown, patterns), "no form of the key in the written text");
  }
}

// The redaction of a decoded value as a new value, recursively.
JsonValue referenceRedact(const JsonValue& value, WrittenForm form,
                          const std::vector<ReferencePattern>& patterns) {
  if (value.isString()) {
    std::optional<std::string> redacted = referenceRedactWritten(value.asString(), form, patterns);
    return redacted ? JsonValue::string(*redacted) : value;
  }
  if (value.isNumber()) {
    // Numbers are written as they are.
    JsonText number = value.numberText();
    std::string replaced = referenceReplace(number.view(), patterns);
    if (replaced != number.view()) return JsonValue::string(replaced);
    return value;
  }
  if (const JsonArray* array = value.ifArray()) {
    JsonArray items;
    for (const JsonValue& element : *array) {
      items.push_back(referenceRedact(element, form, patterns));
    }
    return JsonValue::array(std::move(items));
  }
  if (const JsonObject* object = value.ifObject()) {
    JsonObject kept;
    for (const auto& member : *object) {
      if (referenceRedactWritten(member.key, form, patterns)) continue;
      kept.set(member.key, referenceRedact(member.value, form, patterns));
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

void checkRedact(std::string_view text, ReadShape shape, const std::string& key) {
  Result<JsonValue> pristine = parseShaped(text, shape);
  if (!pristine.ok()) return;
  // The reference recurses; deep documents are left to the runs below, which
  // must merely not fail.
  const bool shallow = depth(*pristine) <= 400;
  for (WrittenForm form : {WrittenForm::JsonString, WrittenForm::TerminalJsonString}) {
    Result<JsonValue> original = parseShaped(text, shape);
    require(original.ok(), "the text reads again");
    JsonValue redacted = redact(original->share(), writtenSecretReplacer(key, form), form);
    if (original->isArray() || original->isObject()) {
      require(sameValue(redacted, *original), "containers are redacted in place");
    }
    const std::vector<ReferencePattern> patterns = writtenPatterns(key, form);
    if (!shallow || !naiveAffordable(2 * text.size(), patterns)) continue;
    require(sameValue(redacted, referenceRedact(*pristine, form, patterns)),
            "redact follows the rule");
    ChunkedText document;
    appendJsonDocument(
        document, std::move(redacted),
        form == WrittenForm::JsonString ? JsonEscaping::Standard : JsonEscaping::TerminalSafe);
    forEachWrittenToken(document.text(), [&](std::string_view token) {
      require(!holdsUnmarked(token, patterns), "no form of the key in the written document");
    });
  }
}

}  // namespace
}  // namespace pv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pv::fuzz;
  if (size == 0) return 0;
  const ReadShape shape = readShapeFor(data[0]);
  std::string_view input = asText(data + 1, size - 1);
  std::array<std::string, 3> patterns;
  for (std::string& pattern : patterns) {
    std::size_t end = input.find('\0');
    if (end == std::string_view::npos) end = input.size();
    pattern = std::string(input.substr(0, end));
    input.remove_prefix(std::min(input.size(), end + 1));
  }
  const std::string_view text = input;
  const std::string& key = patterns[0];

  using pv::PatternKind;
  const std::vector<ReferencePattern> given = {
      {patterns[0], false}, {patterns[1], true}, {patterns[2], true}};
  if (naiveAffordable(text.size(), given)) {
    const pv::SecretReplacer replacer(
        {pv::SecretPattern{patterns[0], PatternKind::Exact},
         pv::SecretPattern{patterns[1], PatternKind::PercentEscaped},
         pv::SecretPattern{patterns[2], PatternKind::PercentEscaped}});
    checkReplacer(replacer, given, text);
  }

  const std::string form = referenceFormEscape(key);
  const std::string segment = referenceSegmentEscape(key);
  require(pv::escapeForm(key) == form, "form escaping");
  require(pv::escapePathSegment(key) == segment, "path-segment escaping");
  const std::vector<ReferencePattern> keyPatterns = {{key, false}, {form, true}, {segment, true}};
  if (naiveAffordable(text.size(), keyPatterns)) {
    checkReplacer(pv::secretReplacer(key), keyPatterns, text);
  }

  checkWritten(text, key);
  checkRedact(text, shape, key);
  return 0;
}
