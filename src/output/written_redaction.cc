#include "output/written_redaction.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "json/string_escape.h"
#include "output/terminal_text.h"
#include "url/escape.h"

namespace pv {

namespace {

constexpr std::string_view marker = "[REDACTED]";

// Where one escape lies in the written text and in the text it stands for.
struct Escape {
  std::size_t writtenBegin;
  std::size_t writtenEnd;
  std::size_t rawBegin;
  std::size_t rawEnd;
};

// A text as written, with the place of each escape in it.
struct Written {
  std::string text;
  std::vector<Escape> escapes;
};

template <typename Plain, typename Escaped>
void forEachRun(std::string_view text, WrittenForm form, Plain&& plain, Escaped&& escaped) {
  switch (form) {
    case WrittenForm::AsItIs:
      if (!text.empty()) plain(text);
      return;
    case WrittenForm::TerminalText:
      forEachTerminalRun(text, plain, escaped);
      return;
    case WrittenForm::JsonString:
      forEachJsonStringRun<JsonEscaping::Standard>(text, plain, escaped);
      return;
    case WrittenForm::TerminalJsonString:
      forEachJsonStringRun<JsonEscaping::TerminalSafe>(text, plain, escaped);
      return;
  }
}

Written written(std::string_view text, WrittenForm form) {
  Written out;
  std::size_t raw = 0;
  forEachRun(
      text, form,
      [&](std::string_view run) {
        out.text += run;
        raw += run.size();
      },
      [&](std::string_view source, std::string_view escape) {
        std::size_t begin = out.text.size();
        out.text += escape;
        out.escapes.push_back({begin, out.text.size(), raw, raw + source.size()});
        raw += source.size();
      });
  return out;
}

// Maps places in a written text to the text it stands for. Its units are
// the escapes and, between them, the characters written as they are: in the
// forms that escape, every escape is ASCII and every byte that is not part
// of a valid UTF-8 sequence is escaped, so a byte of 0x80 or more belongs to
// a valid sequence copied whole, and a continuation byte never begins a unit.
class WrittenPlaces {
 public:
  WrittenPlaces(std::string_view written, const std::vector<Escape>& escapes)
      : written_(written), escapes_(escapes) {}

  // The escape that holds the written byte at `at`, if any.
  const Escape* escapeAt(std::size_t at) const {
    const Escape* before = lastStartingAtOrBefore(at);
    return before != nullptr && at < before->writtenEnd ? before : nullptr;
  }
  // `at` moved back to the start of the escape or character that it falls
  // inside.
  std::size_t startOfUnit(std::size_t at) const {
    const Escape* escape = escapeAt(at);
    if (escape != nullptr) return escape->writtenBegin;
    while (at > 0 && isContinuation(at)) --at;
    return at;
  }
  // `end` moved on to the end of the escape or character that it cuts.
  std::size_t endOfUnit(std::size_t end) const {
    if (end == 0) return end;
    const Escape* escape = escapeAt(end - 1);
    if (escape != nullptr) return escape->writtenEnd;
    while (end < written_.size() && isContinuation(end)) ++end;
    return end;
  }
  // The place in the raw text of the written place `at`, which lies between
  // two units.
  std::size_t rawPlace(std::size_t at) const {
    const Escape* before = lastStartingAtOrBefore(at);
    if (before == nullptr) return at;
    if (at == before->writtenBegin) return before->rawBegin;
    return before->rawEnd + (at - before->writtenEnd);
  }

 private:
  bool isContinuation(std::size_t at) const {
    return (static_cast<unsigned char>(written_[at]) & 0xc0) == 0x80;
  }
  const Escape* lastStartingAtOrBefore(std::size_t at) const {
    auto after = std::upper_bound(
        escapes_.begin(), escapes_.end(), at,
        [](std::size_t place, const Escape& escape) { return place < escape.writtenBegin; });
    return after == escapes_.begin() ? nullptr : &*(after - 1);
  }

  std::string_view written_;
  const std::vector<Escape>& escapes_;
};

}  // namespace

std::string writtenForm(std::string_view text, WrittenForm form) {
  return written(text, form).text;
}

SecretReplacer writtenSecretReplacer(std::string_view apiKey, WrittenForm form) {
  // Equal patterns act as one, so a key that its form leaves as it is has
  // the usual three.
  return SecretReplacer({SecretPattern{std::string(apiKey), PatternKind::Exact},
                         SecretPattern{writtenForm(apiKey, form), PatternKind::Exact},
                         SecretPattern{escapeForm(apiKey), PatternKind::PercentEscaped},
                         SecretPattern{escapePathSegment(apiKey), PatternKind::PercentEscaped}});
}

std::optional<std::string> redactWritten(std::string_view text, WrittenForm form,
                                         const SecretReplacer& replacer) {
  Written out = written(text, form);
  if (out.escapes.empty()) {
    // Without escapes the written text is the text itself. As it is, its
    // units are bytes; in the other forms a match may still cut a character.
    std::optional<std::string> replaced = replacer.replaceIfChanged(text);
    if (!replaced || form == WrittenForm::AsItIs) return replaced;
  }
  WrittenPlaces places(out.text, out.escapes);
  SecretReplacer::Finder finder(replacer, out.text);
  std::string redacted;
  std::size_t copied = 0;  // in the raw text
  std::size_t from = 0;    // in the written text
  for (auto match = finder.next(from); match; match = finder.next(from)) {
    std::size_t begin = places.startOfUnit(match->position);
    std::size_t end = places.endOfUnit(match->position + match->length);
    std::size_t rawBegin = places.rawPlace(begin);
    redacted.append(text.substr(copied, rawBegin - copied));
    redacted += marker;
    copied = places.rawPlace(end);
    from = end;
  }
  if (from == 0) return std::nullopt;
  redacted.append(text.substr(copied));
  if (redacted == text) return std::nullopt;
  return redacted;
}

}  // namespace pv
