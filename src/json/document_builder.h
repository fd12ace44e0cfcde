#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "json/document.h"
#include "json/layout.h"
#include "memory/word_stack.h"

namespace pv::json_detail {

// Makes the values of one document, in the order the reader meets them, so
// that equal parts share their memory: objects that list the same keys in the
// same order share one key list, and an equal text of 8 to 32 bytes met again
// shortly after shares one block. Word timings, millions of objects with the
// same three keys and a handful of speaker names, take little more than their
// values.
//
// Everything a value holds is made before the value's own block, in the
// document's order of blocks (memory/arena.h), so that a finished array
// element's memory lies between its neighbours'. What several values share
// is kept instead: the first value to hold a key list or text has its own
// copy in the order, and the second moves the sharing to a kept copy.
class DocumentBuilder {
 public:
  // A key of this document, named by a small number.
  using KeyId = std::uint32_t;

  explicit DocumentBuilder(JsonDocument& document);
  ~DocumentBuilder();
  DocumentBuilder(const DocumentBuilder&) = delete;
  DocumentBuilder& operator=(const DocumentBuilder&) = delete;

  // An id of the key `text`, that of the member at `place` (from 0) of its
  // object. Two ids of one text are the same but past the first members of
  // an object: the keys of an object of many members are seldom met in any
  // other, and looking each up would cost more than all else.
  KeyId key(std::string_view text, std::size_t place = 0);
  // The text of the key `id` when it reads the same written in JSON without
  // escapes (no quotation mark, backslash or control character); else
  // nothing.
  std::optional<std::string_view> plainKey(KeyId id) const;

  // A string holding `text`.
  Word string(std::string_view text);
  // A number whose literal text is `text`.
  Word number(std::string_view text);
  // An array of the values on `values` from the `from`th up, which it pops:
  // they are copied from the top down, a piece at a time, so that the pages
  // of the stack the copy has left go back as the block's fill (a flat array
  // of tiny values is as large on the stack as in its block).
  Word array(WordStack& values, std::size_t from);
  // An object of `count` members given in document order by their keys and
  // values. A key that occurs more than once keeps its last value.
  Word object(const KeyId* keys, const Word* values, std::size_t count);
  // Makes `root` the document's root.
  void finish(Word root);

 private:
  // How the members of one order of keys are laid out: the key list (made
  // with the first object that needs it) and whether it is kept, the number
  // of distinct keys, and for each member of the document order its place in
  // the list, or `dropped` when a later member has the same key.
  struct Layout {
    const KeyListBlock* keys = nullptr;
    bool kept = false;
    std::size_t keyCount = 0;
    std::vector<std::int32_t> places;
  };
  static constexpr std::int32_t dropped = -1;
  // A text met lately, and whether its block is kept.
  struct RecentText {
    const TextBlock* block = nullptr;
    bool kept = false;
  };

  // The layout for the key order `keys`, remembered for the next object with
  // the same order while the table has room.
  Layout& layoutFor(const KeyId* keys, std::size_t count);
  Layout makeLayout(const KeyId* keys, std::size_t count);
  // The places of the members of an object in the order of their keys'
  // bytes, equal keys in document order, and for each but the last whether
  // its key is the same as the next one's.
  struct SortedPlaces {
    std::vector<std::uint32_t> order;
    std::vector<bool> repeated;
  };
  SortedPlaces sortedPlaces(const KeyId* keys, std::size_t count) const;
  // A block for `text`, in the order or kept.
  const TextBlock* newText(std::string_view text, bool kept);
  // A key list of `count` sorted, distinct keys, in the order or kept.
  const KeyListBlock* newKeyList(const std::string_view* keys, std::size_t count, bool kept);

  class KeyTable;
  class LayoutTable;
  JsonDocument& document_;
  Arena& arena_;
  std::unique_ptr<KeyTable> keys_;
  std::unique_ptr<LayoutTable> layouts_;
  // Where an uncached layout is made.
  Layout scratch_;
  // The key order of the last object made and its layout, if remembered: the
  // objects of an array mostly follow one another with the same keys.
  std::vector<KeyId> lastKeys_;
  Layout* lastLayout_ = nullptr;
  // Recent texts, by a hash of their bytes.
  std::vector<RecentText> recentTexts_;
};

}  // namespace pv::json_detail
