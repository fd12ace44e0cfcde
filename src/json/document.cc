#include "json/document.h"

#include <cstring>
#include <new>
#include <utility>

#include "memory/pages.h"

namespace pv {

using namespace json_detail;

JsonDocument::JsonDocument() : root_(&nullWord) {}

JsonDocument::JsonDocument(JsonDocument&& other) noexcept
    : arena_(std::move(other.arena_)), root_(std::exchange(other.root_, &nullWord)) {}

JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept {
  if (this != &other) {
    arena_ = std::move(other.arena_);
    root_ = std::exchange(other.root_, &nullWord);
  }
  return *this;
}

JsonDocument::~JsonDocument() = default;

JsonValue JsonDocument::assemble(JsonObject source, const std::vector<bool>& kept) {
  std::size_t count = 0;
  std::size_t keyBytes = 0;
  std::size_t index = 0;
  for (JsonObject::Member member : source) {
    if (kept[index++]) {
      ++count;
      keyBytes += member.key.size();
    }
  }
  // Made after reading, from anywhere in the document: kept, so that no
  // part given back takes it along.
  auto* value = new (arena_.allocateKept(sizeof(Word))) Word{objectForm};
  if (count == 0) return JsonValue(value);
  auto* keys = new (arena_.allocateKept(keyListBlockSize(count, keyBytes))) KeyListBlock{count};
  auto* spans = const_cast<KeyListBlock::Span*>(spansOf(keys));
  char* bytes = reinterpret_cast<char*>(spans + count);
  auto* object = new (arena_.allocateKept(objectBlockSize(count))) ObjectBlock{keys};
  auto* words = const_cast<Word*>(wordsOf(object));
  std::uint32_t offset = 0;
  std::size_t out = 0;
  index = 0;
  for (JsonObject::Member member : source) {
    if (!kept[index++]) continue;
    // The key list's offsets hold 32 bits; the keys came from an object
    // whose own list held them.
    spans[out] = {offset, static_cast<std::uint32_t>(member.key.size())};
    if (!member.key.empty()) std::memcpy(bytes + offset, member.key.data(), member.key.size());
    offset += static_cast<std::uint32_t>(member.key.size());
    words[out++] = *member.value.word();
  }
  *value = wordOf(object, objectForm);
  return JsonValue(value);
}

JsonDocument::OnePass JsonDocument::readOnce(JsonArray array) {
  return OnePass(arena_, array);
}

namespace {

// Where the block of `word`, a value with a block, ends.
const void* blockEnd(Word word) {
  const void* block = heldBlock(word);
  std::size_t size;
  switch (word & formMask) {
    case arrayForm:
      size = arrayBlockSize(static_cast<const ArrayBlock*>(block)->size);
      break;
    case objectForm:
      size = objectBlockSize(static_cast<const ObjectBlock*>(block)->keys->count);
      break;
    default:
      size = textBlockSize(static_cast<const TextBlock*>(block)->size);
      break;
  }
  return static_cast<const char*>(block) + size;
}

}  // namespace

void ElementPass::releaseWordsOf(JsonArray array) {
  const Word* first = array[0].word();
  // Array blocks are never kept, so one outside the chunks is mapped on its
  // own and holds nothing but the array; a carved one goes back with its
  // chunk.
  if (arena_->chunkOf(first)) return;
  static_assert(kReleaseStep % (std::size_t{64} << 10) == 0, "whole pages of any size");
  // The page of the array's size, before its first word, stays: the array
  // may still be asked its size.
  releaseAt_ = pages::roundUp(reinterpret_cast<std::uintptr_t>(first)) + kReleaseStep;
}

void ElementPass::releaseWords(const Word* passed) {
  const std::uintptr_t page = pages::pageSize();
  const std::uintptr_t from = releaseAt_ - kReleaseStep;
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(passed + 1) & ~(page - 1);
  pages::release(reinterpret_cast<void*>(from), end - from);  // NOLINT(performance-no-int-to-ptr)
  releaseAt_ = end + kReleaseStep;
}

void ElementPass::passed(JsonValue element, const void* block) {
  std::optional<std::size_t> found = arena_->chunkOf(block);
  // A kept block or one mapped on its own lies outside the order.
  if (!found) return;
  const std::size_t place = *found;
  const std::uint64_t order = Arena::orderOf(place, block);
  if (next_ == 0) {
    firstPlace_ = static_cast<std::uint32_t>(place);
    firstEnd_ = blockEnd(*element.word());
    next_ = static_cast<std::uint32_t>(place + 1);
    quickChunk_ = arena_->largeStandsIn(place) ? 0 : chunkStart(block);
    return;
  }
  if (nextLarge_ == 0) {
    // The first element's end, found again from its last byte: the end of a
    // block that fills its chunk stands where the next chunk begins.
    const auto* last = static_cast<const char*>(firstEnd_) - 1;
    nextLarge_ = arena_->nextLarge(Arena::orderOf(firstPlace_, last) + 1);
  }
  if (nextLarge_ <= order) nextLarge_ = arena_->giveBackLarge(nextLarge_, order);
  if (firstEnd_ != nullptr && place != firstPlace_) {
    // What follows the first element in its chunk has been passed too; what
    // comes before it may be anyone's.
    arena_->releaseTail(firstPlace_, firstEnd_);
    firstEnd_ = nullptr;
  }
  if (place > next_) {
    arena_->giveBack(next_, place);
    next_ = static_cast<std::uint32_t>(place);
  }
  const bool largeInChunk = nextLarge_ < Arena::orderOf(place + 1, nullptr);
  quickChunk_ = largeInChunk ? 0 : chunkStart(block);
}

void JsonDocumentAccess::setRoot(JsonDocument& document, Word root) {
  // The root's word lives in the document, where moving the document leaves
  // it.
  auto* word = new (document.arena_.allocateKept(sizeof(Word))) Word{root};
  document.root_ = word;
}

}  // namespace pv
