#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "memory/text_buffer.h"
#include "output/written_form.h"

namespace pv {

// What every match is replaced by.
inline constexpr std::string_view redactionMarker = "[REDACTED]";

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
// marker is never searched again. Each operation takes time in proportion to
// the text plus the patterns, times their number, whatever they hold, so a
// long key echoed with near misses costs no more than any other text.
class SecretReplacer {
  // One pattern's search of one text.
  class Scanner;

 public:
  // Patterns in order of preference; an empty pattern or one that matches
  // exactly what an earlier pattern matches is dropped, so equal patterns act
  // as one.
  explicit SecretReplacer(std::span<const SecretPattern> patterns);

  // The leftmost match in a text in pieces, searched as one, or nothing when
  // it holds none.
  std::optional<SecretMatch> find(std::span<const std::string_view> pieces) const {
    // Most texts of a document are one piece shorter than any key.
    if (pieces.size() == 1 && pieces[0].size() < shortest_) return std::nullopt;
    return findIn(pieces);
  }
  // The same for a text in one piece.
  std::optional<SecretMatch> find(std::string_view text) const { return find({&text, 1}); }
  // `text` with every match replaced, or nothing when that leaves it as it was.
  std::optional<std::string> replaceIfChanged(std::string_view text) const;
  // The same for a text in pieces, searched as one: a match may span pieces.
  std::optional<TextBuffer> replaceIfChanged(const TextBuffer& text) const;

  // The matches in one text, leftmost first, the earliest pattern where
  // several begin at one byte; the replacer and the text must outlive it.
  class Finder {
   public:
    // Over a text in pieces, searched as one.
    Finder(const SecretReplacer& replacer, std::span<const std::string_view> pieces);
    ~Finder();

    // The leftmost match that begins at or after `from`; `from` never
    // decreases from one call to the next.
    std::optional<SecretMatch> next(std::size_t from);

   private:
    std::vector<Scanner> scanners_;
  };

 private:
  // A pattern as it is compared: the hexadecimal letters of its escapes in
  // lower case, and 0x20 at their positions in `anyCase`, so that a text byte
  // matches when it equals the pattern's byte once that bit is set.
  //
  // A pattern of up to eight bytes is compared by one word where the text
  // holds its anchor. A longer one is searched on from there with a border
  // table (KMP), which reads no text byte again however much of the pattern
  // matched before a mismatch. Comparing in either case breaks the table's
  // premise that a matched prefix is one string, so such a pattern is
  // searched from its third to its last but one byte (its core) in the
  // text's canonical form, escapes in lower case: there each escape lies
  // wholly inside the match. Its first two and last bytes, whose escapes may
  // reach outside the match, are compared directly. A pattern compared
  // exactly is its own core.
  struct Pattern {
    std::string bytes;
    std::string anyCase;
    bool foldsCase = false;  // whether any byte of `anyCase` is set
    std::size_t coreBegin = 0;
    // The core and eight bytes never compared, so that it is read by words.
    std::string paddedCore;
    // border[i]: the longest proper prefix of the core's first i + 1 bytes
    // that is also their suffix.
    std::vector<std::size_t> border;
    // The byte searched for where nothing is matched.
    std::size_t anchor = 0;
    // The first eight bytes as one word, and `anyCase` as one, with every
    // bit set beyond a shorter pattern.
    std::uint64_t head = 0;
    std::uint64_t headAnyCase = 0;

    std::string_view core() const { return {paddedCore.data(), paddedCore.size() - 8}; }
    bool matches(std::size_t i, char c) const {
      return static_cast<char>(c | anyCase[i]) == bytes[i];
    }
  };

  // find, past the check of the length of a text in one piece.
  std::optional<SecretMatch> findIn(std::span<const std::string_view> pieces) const;

  std::vector<Pattern> patterns_;
  // The length of the shortest pattern: a shorter text holds no match.
  std::size_t shortest_ = std::string::npos;
};

// The replacer of the API key in text written in `form`: the key itself, the
// key as written in that form, its form escaping and its path-segment
// escaping (the hexadecimal digits of both escapings in either case), in that
// order of preference. As it is, the key is written as it is, and the three
// forms of the key remain.
SecretReplacer secretReplacer(std::string_view apiKey, WrittenForm form);

}  // namespace pv
