#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace pv::json_detail {

struct TextBlock;

// Makes the values of one decoded document so that equal parts share their
// memory: objects that list the same keys in the same order share one key
// list, and an equal text of 8 to 32 bytes met again shortly after shares the
// block of the first. Word timings, millions of objects with the same three
// keys and a handful of speaker names, take little more than their values.
class DocumentBuilder {
 public:
  // A key of this document, named by a small number.
  using KeyId = std::uint32_t;

  DocumentBuilder();
  ~DocumentBuilder();
  DocumentBuilder(const DocumentBuilder&) = delete;
  DocumentBuilder& operator=(const DocumentBuilder&) = delete;

  // The id of the key `text`.
  KeyId key(std::string_view text);
  // The text of the key `id` when it reads the same written in JSON without
  // escapes (no quotation mark, backslash or control character); else
  // nothing.
  std::optional<std::string_view> plainKey(KeyId id) const;
  // A string holding `text`.
  JsonValue string(std::string_view text);
  // An array of the `count` values at `values`, which it takes, leaving nulls.
  JsonValue array(JsonValue* values, std::size_t count);
  // An object of `count` members given in document order by their keys and
  // values, whose values it takes, leaving nulls. A key that occurs more than
  // once keeps its last value.
  JsonValue object(const KeyId* keys, JsonValue* values, std::size_t count);

 private:
  // How the members of one order of keys are laid out: the key list, and for
  // each member of the document order its place in the list, or `dropped`
  // when a later member has the same key.
  struct Layout {
    Shape* shape;
    std::vector<std::int32_t> places;
  };
  static constexpr std::int32_t dropped = -1;

  // The layout for the key order `keys`, remembered for the next object with
  // the same order while the table has room.
  const Layout& layoutFor(const KeyId* keys, std::size_t count);
  Layout makeLayout(const KeyId* keys, std::size_t count) const;

  class KeyTable;
  class LayoutTable;
  std::unique_ptr<KeyTable> keys_;
  std::unique_ptr<LayoutTable> layouts_;
  // Where an uncached layout is made.
  Layout scratch_{};
  // The key order of the last object made and its layout, if remembered: the
  // objects of an array mostly follow one another with the same keys.
  std::vector<KeyId> lastKeys_;
  const Layout* lastLayout_ = nullptr;
  // Recent texts, by a hash of their bytes; each slot holds its block.
  std::vector<TextBlock*> recentTexts_;
};

}  // namespace pv::json_detail
