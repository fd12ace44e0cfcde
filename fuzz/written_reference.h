#pragma once

// Plain references of how the client writes text: the escapes of a terminal
// and of JSON strings, a naive matcher of the API key's forms, redaction in
// the written form, and the indented JSON document, redacted or not. Written
// from the documented rules, one character at a time and recursively, without
// the shortcuts of the code they check.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "json/value.h"
#include "output/written_form.h"

namespace pv::fuzz {

inline constexpr std::string_view marker = "[REDACTED]";

// One unit of a written text: a character written as it is (a byte, as it
// is), or a character (or a byte) written as an escape. Both ranges are
// [begin, end) offsets, in the text and in its written form.
struct WrittenUnit {
  std::size_t rawBegin;
  std::size_t rawEnd;
  std::size_t writtenBegin;
  std::size_t writtenEnd;
};

struct ReferenceWritten {
  std::string text;
  std::vector<WrittenUnit> units;
};

inline std::string hexByte(unsigned int value) {
  static constexpr char hex[] = "0123456789abcdef";
  return {hex[(value >> 4) & 15], hex[value & 15]};
}

// `text` as written in `form`:
// - AsItIs: byte for byte.
// - TerminalText: the C0 controls other than line feed and tab, DEL and
//   U+0080..U+009F as "\u00" and two lower-case hex digits; a backslash
//   doubled; a byte that begins no valid UTF-8 sequence as "\x" and two
//   lower-case hex digits.
// - JsonString: the quotation mark and the backslash after a backslash; "<",
//   ">" and "&" as \u003c, \u003e and \u0026; backspace, form feed, line feed,
//   carriage return and tab as \b \f \n \r \t, the other C0 controls as "\u00"
//   and two lower-case hex digits; U+2028 and U+2029 as \u2028 and \u2029; a
//   byte that begins no valid UTF-8 sequence as \ufffd.
// - TerminalJsonString: JsonString, and DEL and U+0080..U+009F as "\u00" and
//   two lower-case hex digits.
inline ReferenceWritten referenceWritten(std::string_view text, WrittenForm form) {
  ReferenceWritten out;
  auto unit = [&](std::size_t at, std::size_t length, std::string_view written) {
    std::size_t begin = out.text.size();
    out.text += written;
    out.units.push_back({at, at + length, begin, out.text.size()});
  };
  auto plain = [&](std::size_t at, std::size_t length) {
    out.units.push_back({at, at + length, out.text.size(), out.text.size() + length});
    out.text += text.substr(at, length);
  };
  out.text.reserve(text.size());
  out.units.reserve(text.size());
  const bool terminal =
      form == WrittenForm::TerminalText || form == WrittenForm::TerminalJsonString;
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t length = utf8Length(text, i);
    const std::uint32_t code = length == 0 ? 0 : codePointAt(text, i, length);
    const std::size_t taken = length == 0 ? 1 : length;
    if (form == WrittenForm::AsItIs) {
      plain(i, 1);
      ++i;
      continue;
    }
    if (form == WrittenForm::TerminalText) {
      if (c == '\\') {
        unit(i, 1, "\\\\");
      } else if (length == 0) {
        unit(i, 1, "\\x" + hexByte(c));
      } else if ((code < 0x20 && c != '\n' && c != '\t') || (code >= 0x7f && code <= 0x9f)) {
        unit(i, length, "\\u00" + hexByte(code));
      } else {
        plain(i, length);
      }
      i += taken;
      continue;
    }
    // The JSON forms.
    if (length == 0) {
      unit(i, 1, "\\ufffd");
    } else if (c == '"') {
      unit(i, 1, "\\\"");
    } else if (c == '\\') {
      unit(i, 1, "\\\\");
    } else if (c == '<' || c == '>' || c == '&') {
      unit(i, 1, "\\u00" + hexByte(c));
    } else if (c == '\b') {
      unit(i, 1, "\\b");
    } else if (c == '\f') {
      unit(i, 1, "\\f");
    } else if (c == '\n') {
      unit(i, 1, "\\n");
    } else if (c == '\r') {
      unit(i, 1, "\\r");
    } else if (c == '\t') {
      unit(i, 1, "\\t");
    } else if (code < 0x20 || (terminal && code >= 0x7f && code <= 0x9f)) {
      unit(i, length, "\\u00" + hexByte(code));
    } else if (code == 0x2028 || code == 0x2029) {
      unit(i, length, code == 0x2028 ? "\\u2028" : "\\u2029");
    } else {
      plain(i, length);
    }
    i += taken;
  }
  return out;
}

// A pattern of the reference matcher: its text, and whether it is a
// percent-escaped form, whose escapes' hex digits match in either case.
struct ReferencePattern {
  std::string text;
  bool escaped;
};

inline bool isHex(char c) {
  return std::string_view("0123456789abcdefABCDEF").find(c) != std::string_view::npos;
}

inline char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `pattern` occurs in `text` at `at`, compared character by character:
// in an escaped pattern the two characters after a "%" that two hex digits
// follow are compared without regard to case.
inline bool occursAt(std::string_view text, std::size_t at, const ReferencePattern& pattern) {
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

// The first of `patterns` that occurs at `at`, or null.
inline const ReferencePattern* firstAt(std::string_view text, std::size_t at,
                                       const std::vector<ReferencePattern>& patterns) {
  for (const ReferencePattern& pattern : patterns) {
    if (occursAt(text, at, pattern)) return &pattern;
  }
  return nullptr;
}

// The naive matcher compares each pattern at each place; the references that
// use it run when that stays within this many byte comparisons.
inline bool naiveAffordable(std::size_t textSize, const std::vector<ReferencePattern>& patterns) {
  std::size_t total = 0;
  for (const ReferencePattern& pattern : patterns) total += pattern.text.size();
  return textSize <= 1'000'000 && total <= 1'000'000 && textSize * total <= (std::size_t{1} << 25);
}

// The replacement rule: at each place the first pattern (in order) that
// occurs there is replaced by the marker and the scan goes on after it;
// otherwise the byte is kept.
inline std::string referenceReplace(std::string_view text,
                                    const std::vector<ReferencePattern>& patterns) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (const ReferencePattern* found = firstAt(text, i, patterns)) {
      out += marker;
      i += found->text.size();
    } else {
      out += text[i];
      ++i;
    }
  }
  return out;
}

// Redaction in the written form: the rule applied to `text` as written in
// `form`, where each match grows to the whole of every unit (escape or
// character) it begins or ends in, and what is left between the matches is
// the text's own. As it is, the units are bytes: the plain rule. Nothing when
// that gives back `text`.
inline std::optional<std::string> referenceRedactWritten(
    std::string_view text, WrittenForm form, const std::vector<ReferencePattern>& patterns) {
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

// The JSON document of `value` as the writer writes it: scalars and empty
// containers on the line they begin, every element and member of a
// non-empty container on a line of its own indented by two spaces per level,
// members in ascending byte order of their keys and written "KEY": VALUE, a
// comma after every element or member but the last, the closing bracket on a
// line of its own at the container's indentation, numbers as their literal
// text, strings in the JSON form (or its terminal variant), and one line feed
// after the document.
//
// Redacted with `redaction` when it is given, by the same rules applied to
// each key, string and number as it is written: a member whose key the
// redaction in the written form changes is left out, value and all (an object
// left without members reads "{}"); a string is written redacted in the
// written form; a number, written as it is, whose text the plain rule changes
// is written as a string of the changed text.
//
// Appends it to `out`, or returns false (with `out` unfinished) when `value`
// nests deeper than `maxDepth` levels.
inline bool appendReferenceValue(JsonValue value, bool terminal,
                                 const std::vector<ReferencePattern>* redaction, std::size_t depth,
                                 std::size_t maxDepth, std::string& out) {
  if (depth > maxDepth) return false;
  const WrittenForm form = terminal ? WrittenForm::TerminalJsonString : WrittenForm::JsonString;
  auto quoted = [&](std::string_view text) {
    out += '"';
    out += referenceWritten(text, form).text;
    out += '"';
  };
  auto newLine = [&](std::size_t level) {
    out += '\n';
    out.append(2 * level, ' ');
  };
  switch (value.kind()) {
    case JsonValue::Kind::Null:
      out += "null";
      return true;
    case JsonValue::Kind::Bool:
      out += value.asBool() ? "true" : "false";
      return true;
    case JsonValue::Kind::Number: {
      const JsonText number = value.numberText();
      if (redaction != nullptr) {
        const std::string replaced = referenceReplace(number.view(), *redaction);
        if (replaced != number.view()) {
          quoted(replaced);
          return true;
        }
      }
      out += number.view();
      return true;
    }
    case JsonValue::Kind::String: {
      if (redaction != nullptr) {
        if (std::optional<std::string> redacted =
                referenceRedactWritten(value.asString(), form, *redaction)) {
          quoted(*redacted);
          return true;
        }
      }
      quoted(value.asString());
      return true;
    }
    case JsonValue::Kind::Array: {
      const JsonArray array = value.asArray();
      if (array.empty()) {
        out += "[]";
        return true;
      }
      out += '[';
      for (std::size_t i = 0; i < array.size(); ++i) {
        if (i > 0) out += ',';
        newLine(depth + 1);
        if (!appendReferenceValue(array[i], terminal, redaction, depth + 1, maxDepth, out)) {
          return false;
        }
      }
      newLine(depth);
      out += ']';
      return true;
    }
    case JsonValue::Kind::Object: {
      std::vector<std::pair<std::string_view, JsonValue>> members;
      for (JsonObject::Member member : value.asObject()) {
        if (redaction != nullptr && referenceRedactWritten(member.key, form, *redaction)) continue;
        members.emplace_back(member.key, member.value);
      }
      if (members.empty()) {
        out += "{}";
        return true;
      }
      std::sort(members.begin(), members.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
      out += '{';
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0) out += ',';
        newLine(depth + 1);
        quoted(members[i].first);
        out += ": ";
        if (!appendReferenceValue(members[i].second, terminal, redaction, depth + 1, maxDepth,
                                  out)) {
          return false;
        }
      }
      newLine(depth);
      out += '}';
      return true;
    }
  }
  return false;
}

// The whole document of `value`, redacted with `redaction` when it is given,
// or false when it nests too deep for the reference's recursion.
inline bool referenceDocument(JsonValue value, bool terminal, std::string& out,
                              const std::vector<ReferencePattern>* redaction = nullptr) {
  constexpr std::size_t maxDepth = 400;
  out.clear();
  if (!appendReferenceValue(value, terminal, redaction, 0, maxDepth, out)) return false;
  out += '\n';
  return true;
}

// Whether `text` holds an occurrence of one of `patterns` that overlaps no
// "[REDACTED]" in it.
inline bool holdsUnmarked(std::string_view text, const std::vector<ReferencePattern>& patterns) {
  // markedBefore[i]: how many of the first i bytes lie in a marker.
  std::vector<std::size_t> markedBefore(text.size() + 1, 0);
  std::vector<bool> marked(text.size(), false);
  for (std::size_t at = text.find(marker); at != std::string_view::npos;
       at = text.find(marker, at + 1)) {
    for (std::size_t k = 0; k < marker.size(); ++k) marked[at + k] = true;
  }
  for (std::size_t i = 0; i < text.size(); ++i) markedBefore[i + 1] = markedBefore[i] + marked[i];
  for (std::size_t i = 0; i < text.size(); ++i) {
    for (const ReferencePattern& pattern : patterns) {
      if (!occursAt(text, i, pattern)) continue;
      if (markedBefore[i + pattern.text.size()] == markedBefore[i]) return true;
    }
  }
  return false;
}

// Calls `visit` with the written contents of every string of a JSON document
// (escapes as they are written, without the quotes) and with every number.
// The literals true, false and null and the punctuation are the format's own.
template <typename Visit>
void forEachWrittenToken(std::string_view document, Visit visit) {
  constexpr std::string_view outsideNumbers = " \n[]{},:\"";
  std::size_t i = 0;
  while (i < document.size()) {
    const char c = document[i];
    if (c == '"') {
      std::size_t end = i + 1;
      while (end < document.size() && document[end] != '"') end += document[end] == '\\' ? 2 : 1;
      end = std::min(end, document.size());
      visit(document.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      std::size_t end = std::min(document.find_first_of(outsideNumbers, i), document.size());
      visit(document.substr(i, end - i));
      i = end;
    } else {
      ++i;
    }
  }
}

}  // namespace pv::fuzz
