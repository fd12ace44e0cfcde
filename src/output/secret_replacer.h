#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/chunked_text.h"

namespace pv {

// How a pattern is compared with the text.
enum class PatternKind {
  // Byte for byte.
  Exact,
  // A percent-escaped text: the two hexadecimal digits after each "%" match
  // in either case, since servers escape with either; every other byte
  // matches only itself.
  PercentEscaped,
};

// One text to replace, and how it is compared.
struct SecretPattern {
  std::string text;
  PatternKind kind = PatternKind::Exact;
};

// Where one match lies in the text searched.
struct SecretMatch {
  std::size_t position;
  std::size_t length;
};

// Replaces every occurrence of a few patterns in a text by "[REDACTED]" in one
// left-to-right pass: the leftmost match first, the earliest pattern where
// several start at the same byte, no overlapping matches, and the inserted
// marker is never searched again.
class SecretReplacer {
 public:
  // Patterns in order of preference; an empty pattern or one that matches
  // exactly what an earlier pattern matches is dropped, so equal patterns act
  // as one.
  explicit SecretReplacer(std::span<const SecretPattern> patterns);
  // The same, for patterns written out in place.
  explicit SecretReplacer(std::initializer_list<SecretPattern> patterns);

  // `text` with every match replaced.
  std::string replace(std::string_view text) const;
  // The replaced text, or nothing when replacing leaves `text` as it was.
  std::optional<std::string> replaceIfChanged(std::string_view text) const;
  // Whether replacing would change `text`.
  bool changes(std::string_view text) const;
  // The same for a text in pieces, searched as one: a match may span pieces.
  std::optional<ChunkedText> replaceIfChanged(const ChunkedText& text) const;

  // The matches in one text, leftmost first, the earliest pattern where
  // several begin at one byte; the replacer and the text must outlive it.
  class Finder {
   public:
    Finder(const SecretReplacer& replacer, std::string_view text);
    Finder(Finder&&) noexcept;
    Finder& operator=(Finder&&) noexcept;
    ~Finder();

    // The leftmost match that begins at or after `from`; `from` never
    // decreases from one call to the next.
    std::optional<SecretMatch> next(std::size_t from);

   private:
    class State;
    std::unique_ptr<State> state_;
  };

 private:
  // A pattern as it is compared: the hexadecimal letters of its escapes in
  // lower case, and 0x20 at their positions in `anyCase` (empty when there are
  // none), so that a text byte matches when it equals the pattern's byte once
  // that bit is set.
  struct Pattern {
    std::string bytes;
    std::string anyCase;

    bool operator==(const Pattern&) const = default;
    // Whether `text` begins with a match of the pattern.
    bool beginsWith(std::string_view text) const;
  };
  // Walks a text from match to match.
  template <typename Text>
  class MatchFinder;
  template <typename Text, typename Out>
  void replaceInto(const Text& text, Out& out) const;

  std::vector<Pattern> patterns_;
  std::string firstBytes_;   // the distinct first bytes of the patterns
  std::size_t longest_ = 0;  // the length of the longest pattern
  // The length of the shortest pattern: a shorter text holds no match.
  std::size_t shortest_ = std::string::npos;
};

// The replacer of the API key: the key itself, then its form escaping, then
// its path-segment escaping, the hexadecimal digits of both escapings in
// either case.
SecretReplacer secretReplacer(std::string_view apiKey);

}  // namespace pv
