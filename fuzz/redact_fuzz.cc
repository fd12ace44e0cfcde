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
//   after it; otherwise the byte is kept; its first match is the rule's
//   first. The first pattern is compared byte for byte, the other two as
//   escaped forms, whose escapes' hex digits match in either case. The same
//   for secretReplacer of the key as it is, with the form and path-segment
//   escapings, which are checked against references too.
// - The written forms (as it is, terminal text, JSON string, JSON string on
//   a terminal) against references of their escapes; for each form,
//   secretReplacer of the key against the rule with its four patterns, and
//   redactWritten against a reference of redaction in the written form (a
//   match that begins or ends inside an escape or a character takes the
//   whole of it; as it is, bytes are the units), which for a text without
//   escapes is the plain rule as long as no match cuts a character. Once the
//   result is escaped in its form (the terminal escaping, the JSON writer's
//   string escaping, or nothing), the written text holds no form of the key
//   that does not overlap a "[REDACTED]".
// - JsonRedaction over the text read as JSON, in both JSON forms: its answers
//   for every key list, key, string and number against the reference rules,
//   and the document the writer writes with it byte for byte against the
//   reference document redacted by the same rules (a member whose key would
//   change left out, strings redacted, a number that would change written as
//   a string of the changed text); the written document holds no form of the
//   key in any string or number.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "json/document.h"
#include "json/reader.h"
#include "json/writer.h"
#include "output/redact.h"
#include "output/secret_replacer.h"
#include "output/terminal_text.h"
#include "output/written_form.h"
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
  const bool changed = expected != text;
  std::optional<std::string> ifChanged = replacer.replaceIfChanged(text);
  require(ifChanged.has_value() == changed, "replaceIfChanged tells a change");
  require(!ifChanged || *ifChanged == expected, "replaceIfChanged gives the replaced text");
  std::optional<SecretMatch> expectedFirst;
  for (std::size_t at = 0; at < text.size() && !expectedFirst; ++at) {
    if (const ReferencePattern* found = firstAt(text, at, patterns)) {
      expectedFirst = SecretMatch{at, found->text.size()};
    }
  }
  const std::optional<SecretMatch> first = replacer.find(text);
  require(first.has_value() == expectedFirst.has_value(), "find tells whether there is a match");
  require(!first || (first->position == expectedFirst->position &&
                     first->length == expectedFirst->length),
          "find gives the leftmost match");
}

// The four patterns of secretReplacer(key, form).
std::vector<ReferencePattern> writtenPatterns(const std::string& key, WrittenForm form) {
  return {{key, false},
          {referenceWritten(key, form).text, false},
          {referenceFormEscape(key), true},
          {referenceSegmentEscape(key), true}};
}

// A filter that writes one text in place of every string. The reader makes
// only valid UTF-8, so a document read holds no string of arbitrary bytes;
// given by a filter, such a string takes the path of a redacted one through
// the writer, which escapes it as it escapes any other string.
class ReplaceStrings final : public JsonWriteFilter {
 public:
  explicit ReplaceStrings(std::string_view text) : text_(text) {}

  bool dropsAnyOf(JsonKeyList /*keys*/) override { return false; }
  bool drops(std::string_view /*key*/) override { return false; }
  std::optional<std::string> string(std::string_view /*text*/,
                                    std::span<const std::string_view> /*written*/) override {
    return std::string(text_);
  }
  std::optional<std::string> number(std::string_view /*text*/) override { return std::nullopt; }

 private:
  std::string_view text_;
};

// A JSON string literal of the valid UTF-8 `text` with every character
// written as \u escapes (a pair of them above U+FFFF), so that how the
// literal reads owes nothing to the escapes the writer chooses.
std::string escapedLiteral(std::string_view text) {
  std::string literal = "\"";
  auto unit = [&](std::uint32_t code) {
    literal += "\\u";
    literal += hexByte(code >> 8);
    literal += hexByte(code & 0xff);
  };
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8Length(text, i);
    const std::uint32_t code = codePointAt(text, i, length);
    if (code >= 0x10000) {
      unit(0xd800 + ((code - 0x10000) >> 10));
      unit(0xdc00 + ((code - 0x10000) & 0x3ff));
    } else {
      unit(code);
    }
    i += length;
  }
  literal += '"';
  return literal;
}

// The contents of a whole document of one string: its quotes and line feed
// cut off.
std::string stringContents(const TextBuffer& document) {
  const std::string whole = document.text();
  require(whole.size() >= 3 && whole.front() == '"' && whole.ends_with("\"\n"),
          "a string is written as one quoted line");
  return whole.substr(1, whole.size() - 3);
}

// `text` as the program writes it in `form`, by the program's own code. In
// the JSON forms, the writer writes a document of one string holding `text`:
// given by a filter, as a redacted string is, and for a valid UTF-8 `text`
// also read from a literal of it, as a string of a response is; the two agree.
std::string escapedAsWritten(const std::string& text, WrittenForm form) {
  switch (form) {
    case WrittenForm::AsItIs:
      return text;
    case WrittenForm::TerminalText:
      return escapeForTerminal(text);
    case WrittenForm::JsonString:
    case WrittenForm::TerminalJsonString: {
      const JsonEscaping escaping =
          form == WrittenForm::JsonString ? JsonEscaping::Standard : JsonEscaping::TerminalSafe;
      Result<JsonDocument> placeholder = parseJson("\"\"");
      require(placeholder.ok(), "an empty string reads");
      ReplaceStrings filter(text);
      TextBuffer filtered;
      appendJsonDocument(filtered, std::move(*placeholder), escaping, &filter);
      const std::string contents = stringContents(filtered);
      if (isValidUtf8(text)) {
        Result<JsonDocument> read = parseJson(escapedLiteral(text));
        require(read.ok() && read->root().isString() && read->root().asString() == text,
                "a literal of escapes reads as the text");
        TextBuffer plain;
        appendJsonDocument(plain, std::move(*read), escaping);
        require(stringContents(plain) == contents,
                "a string read and a string given are written alike");
      }
      return contents;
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
    const SecretReplacer replacer = secretReplacer(key, form);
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

// The redaction's answers for every key list, key, string and number of
// `value`, against the reference rules: a key is dropped when the redaction in
// the written form changes it, a key list when one of its keys is; a string
// is redacted in the written form; a number changes by the plain rule.
void checkRedactionAnswers(JsonRedaction& redaction, JsonValue value, WrittenForm form,
                           const std::vector<ReferencePattern>& patterns) {
  std::vector<JsonValue> pending{value};
  while (!pending.empty()) {
    const JsonValue current = pending.back();
    pending.pop_back();
    if (current.isString()) {
      // The written form in two pieces, as the writer gives a string that
      // crosses the end of an output chunk.
      const std::string_view text = current.asString();
      const std::string written = referenceWritten(text, form).text;
      const std::string_view half = std::string_view(written).substr(0, written.size() / 2);
      const std::string_view pieces[] = {half, std::string_view(written).substr(half.size())};
      require(redaction.string(text, pieces) == referenceRedactWritten(text, form, patterns),
              "a string is redacted in the written form");
    } else if (current.isNumber()) {
      const JsonText number = current.numberText();
      const std::string replaced = referenceReplace(number.view(), patterns);
      const std::optional<std::string> expected =
          replaced != number.view() ? std::optional<std::string>(replaced) : std::nullopt;
      require(redaction.number(number.view()) == expected, "a number changes by the plain rule");
    } else if (current.isArray()) {
      for (JsonValue element : current.asArray()) pending.push_back(element);
    } else if (current.isObject()) {
      const JsonObject object = current.asObject();
      bool anyDropped = false;
      for (JsonObject::Member member : object) {
        const bool dropped = referenceRedactWritten(member.key, form, patterns).has_value();
        require(redaction.drops(member.key) == dropped, "a key is dropped when it would change");
        anyDropped = anyDropped || dropped;
        pending.push_back(member.value);
      }
      require(redaction.dropsAnyOf(object.keys()) == anyDropped,
              "a key list drops when one of its keys does");
    }
  }
}

void checkRedact(std::string_view text, ReadShape shape, const std::string& key) {
  // Kept whole for the references; writing consumes the copies read below.
  Result<JsonDocument> pristine = parseShaped(text, shape);
  if (!pristine.ok()) return;
  for (WrittenForm form : {WrittenForm::JsonString, WrittenForm::TerminalJsonString}) {
    const bool terminal = form == WrittenForm::TerminalJsonString;
    Result<JsonDocument> original = parseShaped(text, shape);
    require(original.ok(), "the text reads again");
    const SecretReplacer replacer = secretReplacer(key, form);
    const std::vector<ReferencePattern> patterns = writtenPatterns(key, form);
    const bool affordable = naiveAffordable(2 * text.size(), patterns);
    if (affordable) {
      JsonRedaction asked(replacer, form);
      checkRedactionAnswers(asked, pristine->root(), form, patterns);
    }
    // Deep documents are written too, and must merely not fail past the
    // reference's depth.
    JsonRedaction redaction(replacer, form);
    TextBuffer document;
    appendJsonDocument(document, std::move(*original),
                       terminal ? JsonEscaping::TerminalSafe : JsonEscaping::Standard, &redaction);
    if (!affordable) continue;
    const std::string written = document.text();
    std::string expected;
    if (referenceDocument(pristine->root(), terminal, expected, &patterns)) {
      require(written == expected, "the redacted document follows the rule");
    }
    forEachWrittenToken(written, [&](std::string_view token) {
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
    const pv::SecretPattern secrets[] = {{patterns[0], PatternKind::Exact},
                                         {patterns[1], PatternKind::PercentEscaped},
                                         {patterns[2], PatternKind::PercentEscaped}};
    const pv::SecretReplacer replacer(secrets);
    checkReplacer(replacer, given, text);
  }

  const std::string form = referenceFormEscape(key);
  const std::string segment = referenceSegmentEscape(key);
  require(pv::escapeForm(key) == form, "form escaping");
  require(pv::escapePathSegment(key) == segment, "path-segment escaping");
  const std::vector<ReferencePattern> keyPatterns = {{key, false}, {form, true}, {segment, true}};
  if (naiveAffordable(text.size(), keyPatterns)) {
    checkReplacer(pv::secretReplacer(key, pv::WrittenForm::AsItIs), keyPatterns, text);
  }

  checkWritten(text, key);
  checkRedact(text, shape, key);
  return 0;
}
