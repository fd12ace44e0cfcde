#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "memory/arena.h"
#include "memory/chunks.h"

namespace pv {

// A decoded JSON document: it owns every value in it, and its values are
// views into it (json/value.h) that never change. The reader makes documents
// (json/reader.h); the memory goes back when the document goes, or part by
// part while its arrays are read for the last time (readOnce, and the JSON
// writer, which consumes the document it writes).
//
// One thread at a time: a document and its views are used by one thread.
class JsonDocument {
 public:
  class OnePass;

  // A document whose root is null.
  JsonDocument();
  JsonDocument(JsonDocument&& other) noexcept;
  JsonDocument& operator=(JsonDocument&& other) noexcept;
  JsonDocument(const JsonDocument&) = delete;
  JsonDocument& operator=(const JsonDocument&) = delete;
  ~JsonDocument();

  // The top value. A temporary document would take its values with it.
  JsonValue root() const& { return JsonValue(root_); }
  JsonValue root() const&& = delete;

  // Makes `value`, a value of this document, its root: the data object of a
  // response, say, stands for the whole response from then on.
  void reroot(JsonValue value) { root_ = value.word(); }

  // A new object of this document holding the members of `source`, a value of
  // this document, whose key `keeps` tells to keep; their values are
  // `source`'s own, not copies.
  template <typename Keeps>
  JsonValue selectMembers(JsonObject source, Keeps keeps) {
    std::vector<bool> kept;
    kept.reserve(source.size());
    for (JsonObject::Member member : source) kept.push_back(keeps(member.key));
    return assemble(source, kept);
  }

  // The elements of `array`, a value of this document, for reading once in
  // order: what only the elements already passed hold goes back as the
  // reading moves on, so views of an element must not outlive its step.
  OnePass readOnce(JsonArray array);

  // The memory the document holds from the system.
  std::size_t bytesHeld() const { return arena_.bytesHeld(); }

 private:
  friend class JsonDocumentAccess;

  JsonValue assemble(JsonObject source, const std::vector<bool>& kept);

  Arena arena_;
  const json_detail::Word* root_;
};

// Gives back, as the elements of one array are passed in order for the last
// time, the memory that the passed elements alone hold: the chunks that lie
// wholly between the block of the first element that has one and the block
// of the element passed last, the large blocks that stand between them (long
// texts, mostly), and the pages of the first one's chunk after its block. An
// element's own block is made after everything it holds, and the elements one
// after another, so that memory holds nothing else.
//
// The array's own words go back too when its block is mapped on its own (a
// large array), a step of pages at a time behind the element passed: a flat
// array of tiny values is all words. They are looked at where an element
// takes the long way below, or has no block, which costs the elements of a
// chunk that they share nothing.
class ElementPass {
 public:
  // The bytes of an array's block that go back at a time, whole pages.
  static constexpr std::size_t kReleaseStep = std::size_t{256} << 10;

  // For passing the elements of `array`, a value of the document whose
  // memory `arena` is, or an empty one.
  ElementPass(Arena& arena, JsonArray array) : arena_(&arena) {
    // Most arrays, and the empty one given for an object, are too small.
    if (array.size() * sizeof(json_detail::Word) >= kReleaseStep) releaseWordsOf(array);
  }

  // `element` and the elements before it will not be read again.
  void passed(JsonValue element) {
    const void* block = json_detail::heldBlock(*element.word());
    if (block != nullptr) {
      // Elements next to each other mostly share a chunk, where nothing new
      // can go back unless a large block stands in it.
      if (chunkStart(block) == quickChunk_) return;
      passed(element, block);
    }
    if (reinterpret_cast<std::uintptr_t>(element.word()) >= releaseAt_ && releaseAt_ != 0) {
      releaseWords(element.word());
    }
  }

 private:
  static std::uintptr_t chunkStart(const void* block) {
    return reinterpret_cast<std::uintptr_t>(block) & ~(chunkSize - 1);
  }
  // The same for an element whose block `block` lies in a chunk other than
  // quickChunk_.
  void passed(JsonValue element, const void* block);
  // Makes the words of `array` go back as its elements are passed when its
  // block is mapped on its own.
  void releaseWordsOf(JsonArray array);
  // Gives back the pages of the array's block that lie wholly before the
  // word after `passed`, one of its words.
  void releaseWords(const json_detail::Word* passed);

  Arena* arena_;
  // How far the element passed must reach before the next step of the
  // array's block goes back, a step after where it has gone back to (a
  // page's start); 0 for an array whose block stays.
  std::uintptr_t releaseAt_ = 0;
  // The start of the chunk of the block looked up last while no large block
  // that may go back stands in it; else 0, and every element takes the long
  // way.
  std::uintptr_t quickChunk_ = 0;
  // Where the first element's block ends, until the pages after it go back.
  const void* firstEnd_ = nullptr;
  // The first element's chunk, and the first chunk that may still go back (0
  // until the first element with a block in the order is passed): places of
  // 2 MiB chunks fit in 32 bits, and a pass stays as small as the writer's
  // frames need it.
  std::uint32_t firstPlace_ = 0;
  std::uint32_t next_ = 0;
  // Where the first large block after the first element that may still go
  // back stands in the order, 0 until looked up: most arrays lie in one chunk
  // that holds no large block.
  std::uint64_t nextLarge_ = 0;
};

class JsonDocument::OnePass {
 public:
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = JsonValue;
    using difference_type = std::ptrdiff_t;
    using reference = JsonValue;

    Iterator(OnePass* pass, JsonArray::Iterator at) : pass_(pass), at_(at) {}
    JsonValue operator*() const { return *at_; }
    // Passing an element lets its memory go.
    Iterator& operator++() {
      pass_->pass_.passed(*at_);
      ++at_;
      return *this;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }

   private:
    OnePass* pass_;
    JsonArray::Iterator at_;
  };

  OnePass(Arena& arena, JsonArray array) : pass_(arena, array), array_(array) {}
  OnePass(const OnePass&) = delete;
  OnePass& operator=(const OnePass&) = delete;

  Iterator begin() { return {this, array_.begin()}; }
  Iterator end() { return {this, array_.end()}; }

 private:
  ElementPass pass_;
  JsonArray array_;
};

// What the reader and the writer reach in a document (and the benchmarks'
// footprint counter, which looks); no one else does.
class JsonDocumentAccess {
 public:
  static Arena& arena(JsonDocument& document) { return document.arena_; }
  static void setRoot(JsonDocument& document, json_detail::Word root);
};

}  // namespace pv
