#include "output/written_redaction.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace pv {

namespace {

// Where one escape lies in the written text and in the text it stands for.
struct Escape {
  std::size_t writtenBegin;
  std::size_t writtenEnd;
  std::size_t rawBegin;
  std::size_t rawEnd;
};

// A text as written in a form that escapes, and the places in it mapped to
// the text it stands for. Its units are the escapes and, between them, the
// characters written as they are: in the forms that escape, every escape is
// ASCII and every byte that is not part of a valid UTF-8 sequence is
// escaped, so a byte of 0x80 or more belongs to a valid sequence copied
// whole, and a continuation byte never begins a unit.
class WrittenPlaces {
 public:
  WrittenPlaces(std::string_view text, WrittenForm form) {
    std::size_t raw = 0;
    forEachWrittenRun(
        text, form,
        [&](std::string_view run) {
          written_ += run;
          raw += run.size();
        },
        [&](std::string_view source, std::string_view escape) {
          std::size_t begin = written_.size();
          written_ += escape;
          escapes_.push_back({begin, written_.size(), raw, raw + source.size()});
          raw += source.size();
        });
  }

  const std::string& written() const { return written_; }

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
  // The escape that holds the written byte at `at`, if any.
  const Escape* escapeAt(std::size_t at) const {
    const Escape* before = lastStartingAtOrBefore(at);
    return before != nullptr && at < before->writtenEnd ? before : nullptr;
  }
  bool isContinuation(std::size_t at) const {
    return (static_cast<unsigned char>(written_[at]) & 0xc0) == 0x80;
  }
  const Escape* lastStartingAtOrBefore(std::size_t at) const {
    auto after = std::upper_bound(
        escapes_.begin(), escapes_.end(), at,
        [](std::size_t place, const Escape& escape) { return place < escape.writtenBegin; });
    return after == escapes_.begin() ? nullptr : &*(after - 1);
  }

  std::string written_;
  std::vector<Escape> escapes_;
};

}  // namespace

std::optional<std::string> redactWritten(std::string_view text, WrittenForm form,
                                         const SecretReplacer& replacer) {
  // As it is, the units are bytes.
  if (form == WrittenForm::AsItIs) return replacer.replaceIfChanged(text);
  const WrittenPlaces places(text, form);
  const std::string_view written = places.written();
  SecretReplacer::Finder finder(replacer, {&written, 1});
  std::string redacted;
  std::size_t copied = 0;  // in the raw text
  std::size_t from = 0;    // in the written text
  for (auto match = finder.next(from); match; match = finder.next(from)) {
    std::size_t begin = places.startOfUnit(match->position);
    std::size_t end = places.endOfUnit(match->position + match->length);
    redacted.append(text.substr(copied, places.rawPlace(begin) - copied));
    redacted += redactionMarker;
    copied = places.rawPlace(end);
    from = end;
  }
  if (from == 0) return std::nullopt;
  redacted.append(text.substr(copied));
  if (redacted == text) return std::nullopt;
  return redacted;
}

}  // namespace pv
