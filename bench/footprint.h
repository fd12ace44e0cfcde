#pragma once

#include <cstddef>

#include "json/document.h"

namespace pv {

// Where the memory of a decoded document goes, by kind of part, beside the
// bytes each kind takes in compact JSON: what benchmarks report to show which
// part of a document's footprint is left. A block that several values hold is
// counted once.
struct JsonFootprint {
  struct Part {
    std::size_t count = 0;      // parts of the kind (see each)
    std::size_t memory = 0;     // bytes of memory they take
    std::size_t jsonBytes = 0;  // bytes they take in compact JSON
  };
  // Object blocks (a head and one word per member); JSON: braces, colons and
  // the commas between members.
  Part objects;
  // Members' names: count is members, memory the key lists (each list once);
  // JSON: the names with their quotation marks.
  Part memberNames;
  // Key lists: count and memory of the distinct lists.
  Part keyLists;
  // Array blocks (a head and one word per element); JSON: brackets and commas.
  Part arrays;
  // Strings held in the value's word (up to 7 bytes).
  Part inlineStrings;
  // Strings in a block of their own, among the document's ordered blocks.
  Part ownStrings;
  // Strings in a kept block, which the repeats of a text share: count is
  // values, memory the blocks (each once).
  Part sharedStrings;
  // Numbers held in the value's word, as text or as an integer.
  Part inlineNumbers;
  // Numbers whose text sits in a block.
  Part blockNumbers;
  // true, false and null.
  Part literals;

  // All parts but keyLists, which memberNames already counts.
  Part total() const;
};

// The footprint of `document`'s root and everything it holds.
JsonFootprint measureFootprint(JsonDocument& document);

}  // namespace pv
