/*
 * Keeps a JSON value in one 64-bit word, which either holds a null, boolean, short text or integer
 * itself or points to a counted block with a text, an array or an object. An object's values
 * follow the order of its Shape, a sorted key list with a count of its own that several objects
 * can use. Copying a value copies its blocks, while share() adds a holder to the same block. When
 * the last holder goes, releaseHeld() frees the block and, without recursion, what only it held.
 * An empty container may have no block at all.
 */
#include "json/value.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstring>
#include <numeric>
#include <optional>

#include "json/blocks.h"
#include "json/value_blocks.h"

namespace pv {

namespace json_detail {

static_assert(static_cast<int>(KindCode::Null) == static_cast<int>(JsonValue::Kind::Null) &&
                  static_cast<int>(KindCode::Bool) == static_cast<int>(JsonValue::Kind::Bool) &&
                  static_cast<int>(KindCode::Number) == static_cast<int>(JsonValue::Kind::Number) &&
                  static_cast<int>(KindCode::String) == static_cast<int>(JsonValue::Kind::String) &&
                  static_cast<int>(KindCode::Array) == static_cast<int>(JsonValue::Kind::Array) &&
                  static_cast<int>(KindCode::Object) == static_cast<int>(JsonValue::Kind::Object),
              "the kind codes follow JsonValue::Kind");

namespace {

// The size field has 32 bits. A text too long for it has sizeFollows there and its real 64-bit
// size in the bytes right after the head.
std::size_t textSize(const TextBlock* block) {
  if (block->size != sizeFollows) return block->size;
  std::uint64_t size;
  std::memcpy(&size, block + 1, sizeof size);
  return size;
}

std::size_t arrayBlockSize(std::size_t capacity) {
  return sizeof(ArrayBlock) + capacity * sizeof(JsonValue);
}

std::size_t objectBlockSize(std::size_t capacity) {
  return sizeof(ObjectBlock) + capacity * sizeof(JsonValue);
}

// A shape is one allocation: its head, then one span per key, then the bytes of all keys.
// shapeKey() finds those bytes by stepping over the spans.
const Shape::KeySpan* spansOf(const Shape* shape) {
  return reinterpret_cast<const Shape::KeySpan*>(shape + 1);
}

// Texts, arrays and objects all begin with their count of holders.
std::uint32_t& referencesOf(std::uint64_t bits) {
  return *blockOf<std::uint32_t>(bits);
}

bool isContainer(std::uint64_t bits) {
  std::uint64_t form = bits & formMask;
  return form == arrayForm || form == objectForm;
}

bool holdsBlock(std::uint64_t bits) {
  // An empty array or object can be its form bits with no address, so the form alone does not
  // prove that there is a block to follow.
  return (bits & formMask) != immediateForm && (bits & ~formMask) != 0;
}

// Containers whose last holder has gone and whose values are still to be let
// go. Most containers hold no containers of their own that go with them, so a
// few are kept in place before the heap is asked for room.
class PendingContainers {
 public:
  void push(std::uint64_t bits) {
    if (count_ < local_.size()) {
      local_[count_++] = bits;
    } else {
      spilled_.push_back(bits);
    }
  }
  std::optional<std::uint64_t> pop() {
    // Something is spilled only while all 16 places are taken, so emptying the spilled part first
    // keeps this a stack, the last pushed coming out first.
    if (!spilled_.empty()) {
      std::uint64_t bits = spilled_.back();
      spilled_.pop_back();
      return bits;
    }
    if (count_ == 0) return std::nullopt;
    return local_[--count_];
  }

 private:
  std::array<std::uint64_t, 16> local_;
  std::size_t count_ = 0;
  std::vector<std::uint64_t> spilled_;
};

// Frees the block of the container `bits`, whose last holder has gone, after
// letting go of its values; nested containers that go too are pushed.
void freeContainer(std::uint64_t bits, PendingContainers& pending) {
  JsonValue* values;
  std::size_t count;
  if ((bits & formMask) == arrayForm) {
    values = valuesOf(blockOf<ArrayBlock>(bits));
    count = blockOf<ArrayBlock>(bits)->size;
  } else {
    values = valuesOf(blockOf<ObjectBlock>(bits));
    count = blockOf<ObjectBlock>(bits)->shape->count;
  }
  // The values' destructors are not run; the loop gives up by hand what they hold. It stops at
  // count, so slots beyond that must hold no block.
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t held = Access::bits(values[i]);
    if (!holdsBlock(held)) continue;
    // A text holds nothing further and can go at once; a nested container is queued instead of
    // freed here, so that a value nested thousands of levels deep does not use up the call stack.
    if (!isContainer(held)) {
      releaseText(blockOf<TextBlock>(held));
    } else if (--referencesOf(held) == 0) {
      pending.push(held);
    }
  }
  if ((bits & formMask) == arrayForm) {
    auto* block = blockOf<ArrayBlock>(bits);
    // The size handed back must match the one allocated, hence the capacity and not the count in
    // use.
    freeBlock(block, arrayBlockSize(block->capacity));
  } else {
    auto* block = blockOf<ObjectBlock>(bits);
    releaseShape(block->shape);
    freeBlock(block, objectBlockSize(block->capacity));
  }
}

std::uint64_t copyOfScalar(std::uint64_t bits) {
  // An immediate word or a container without a block is its own copy. What remains is read as a
  // text, so a container with a block must not be passed.
  if (!holdsBlock(bits)) return bits;
  return bitsOf(newTextBlock(textOf(blockOf<TextBlock>(bits)), false), bits & formMask);
}

}  // namespace

TextBlock* newTextBlock(std::string_view text, bool lasting) {
  std::size_t head = textHeadSize(text.size());
  void* memory =
      lasting ? allocateLastingBlock(head + text.size()) : allocateBlock(head + text.size());
  auto* block = new (memory) TextBlock{
      1, text.size() >= sizeFollows ? sizeFollows : static_cast<std::uint32_t>(text.size())};
  if (block->size == sizeFollows) {
    std::uint64_t size = text.size();
    std::memcpy(block + 1, &size, sizeof size);
  }
  std::memcpy(static_cast<char*>(memory) + head, text.data(), text.size());
  return block;
}

std::string_view textOf(const TextBlock* block) {
  std::size_t size = textSize(block);
  return {reinterpret_cast<const char*>(block) + textHeadSize(size), size};
}

void releaseText(TextBlock* block) noexcept {
  if (--block->references > 0) return;
  std::size_t size = textSize(block);
  freeBlock(block, textHeadSize(size) + size);
}

ArrayBlock* newArrayBlock(std::size_t capacity) {
  if (capacity > 0xffffffff) throw std::bad_alloc();
  auto* block = new (allocateBlock(arrayBlockSize(capacity)))
      ArrayBlock{1, 0, static_cast<std::uint32_t>(capacity), 0};
  JsonValue* values = valuesOf(block);
  // Every slot is a constructed null from the start, so later code can assign to slots past the
  // size, and a half-filled array can be released.
  for (std::size_t i = 0; i < capacity; ++i) new (values + i) JsonValue();
  return block;
}

// Takes over the caller's hold on shape without raising its count: a new shape is passed as it is,
// a shape already in use after retainShape().
ObjectBlock* newObjectBlock(Shape* shape, std::size_t capacity) {
  if (capacity > 0xffffffff) throw std::bad_alloc();
  auto* block = new (allocateBlock(objectBlockSize(capacity)))
      ObjectBlock{1, static_cast<std::uint32_t>(capacity), shape};
  JsonValue* values = valuesOf(block);
  for (std::size_t i = 0; i < capacity; ++i) new (values + i) JsonValue();
  return block;
}

// The keys must come sorted and without repeats, which is not checked here, since indexOf() may
// search them by halving. Their text is copied, so the views may point into a shape released
// afterwards. For a and bc the spans are {0, 1} and {1, 2} over the text abc.
Shape* newShape(const std::string_view* keys, std::size_t count) {
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < count; ++i) bytes += keys[i].size();
  void* memory = ::operator new(sizeof(Shape) + count * sizeof(Shape::KeySpan) + bytes);
  auto* shape = new (memory) Shape{1, static_cast<std::uint32_t>(count)};
  auto* spans = reinterpret_cast<Shape::KeySpan*>(shape + 1);
  char* text = reinterpret_cast<char*>(spans + count);
  std::uint32_t offset = 0;
  for (std::size_t i = 0; i < count; ++i) {
    auto size = static_cast<std::uint32_t>(keys[i].size());
    spans[i] = {offset, size};
    // An empty view may have a null pointer, which memcpy must not get even for zero bytes.
    if (size > 0) std::memcpy(text + offset, keys[i].data(), size);
    offset += size;
  }
  return shape;
}

void retainShape(Shape* shape) noexcept {
  if (shape != nullptr) ++shape->references;
}

void releaseShape(Shape* shape) noexcept {
  if (shape != nullptr && --shape->references == 0) ::operator delete(shape);
}

std::string_view shapeKey(const Shape* shape, std::size_t index) {
  const Shape::KeySpan& span = spansOf(shape)[index];
  const char* text = reinterpret_cast<const char*>(spansOf(shape) + shape->count);
  return {text + span.offset, span.size};
}

void releaseHeld(std::uint64_t bits) noexcept {
  if (!holdsBlock(bits)) return;
  if (!isContainer(bits)) {
    releaseText(blockOf<TextBlock>(bits));
    return;
  }
  if (--referencesOf(bits) > 0) return;
  PendingContainers pending;
  for (std::optional<std::uint64_t> next = bits; next; next = pending.pop()) {
    freeContainer(*next, pending);
  }
}

// A copy of `bits` that shares nothing with it. Nested containers are copied
// one after another, each attached to its place before its values are
// copied, so that everything made is held even if making more fails.
std::uint64_t copyOfBits(std::uint64_t bits) {
  if (!isContainer(bits) || !holdsBlock(bits)) return copyOfScalar(bits);
  JsonValue root;
  // For [1,[2]] the first round attaches a block of two to root, copies 1 and queues [2] with the
  // address of slot 1, where the second round attaches its block. The addresses stay good because
  // a new block has its final capacity and does not move.
  std::vector<std::pair<std::uint64_t, JsonValue*>> pending{{bits, &root}};
  while (!pending.empty()) {
    auto [source, target] = pending.back();
    pending.pop_back();
    const JsonValue* from;
    JsonValue* to;
    std::size_t count;
    if ((source & formMask) == arrayForm) {
      auto* block = blockOf<ArrayBlock>(source);
      count = block->size;
      ArrayBlock* copy = newArrayBlock(count);
      copy->size = static_cast<std::uint32_t>(count);
      Access::become(*target, bitsOf(copy, arrayForm));
      from = valuesOf(block);
      to = valuesOf(copy);
    } else {
      auto* block = blockOf<ObjectBlock>(source);
      count = block->shape->count;
      // The copy uses the same keys: a shape is not changed once made, since set() and
      // eraseMarked() build another, so raising its count is enough.
      retainShape(block->shape);
      ObjectBlock* copy = newObjectBlock(block->shape, count);
      Access::become(*target, bitsOf(copy, objectForm));
      from = valuesOf(block);
      to = valuesOf(copy);
    }
    for (std::size_t i = 0; i < count; ++i) {
      std::uint64_t held = Access::bits(from[i]);
      if (isContainer(held) && holdsBlock(held)) {
        pending.emplace_back(held, &to[i]);
      } else {
        Access::become(to[i], copyOfScalar(held));
      }
    }
  }
  return Access::surrender(root);
}

}  // namespace json_detail

using namespace json_detail;

namespace {

// The value of a number text that is a plain integer of 8 to 16 digits, which
// writing the value out in decimal gives back exactly: no leading zero, no
// plus sign, no fraction or exponent.
std::optional<std::int64_t> plainInteger(std::string_view text) {
  std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
  // 16 digits stay below 2^55, about 3.6e16, so the value fits the 56 bits it gets in the word; 17
  // digits might not. A leading zero would be lost in writing the value back, so such a text stays
  // text.
  if (digits.size() < 8 || digits.size() > 16 || digits.front() == '0') return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return text.starts_with('-') ? -value : value;
}

constexpr std::uint64_t integerTag = integerSubkind << subkindShift;

}  // namespace

// Keys.

JsonKeyList::JsonKeyList(Shape* shape) noexcept : shape_(shape) {
  retainShape(shape_);
}

JsonKeyList::JsonKeyList(const JsonKeyList& other) noexcept : shape_(other.shape_) {
  retainShape(shape_);
}

JsonKeyList& JsonKeyList::operator=(const JsonKeyList& other) noexcept {
  // The copy takes its hold before the old shape is released, so assigning a list to itself
  // changes nothing.
  JsonKeyList copy(other);
  std::swap(shape_, copy.shape_);
  return *this;
}

JsonKeyList::~JsonKeyList() {
  releaseShape(shape_);
}

std::size_t JsonKeyList::size() const {
  return shape_ != nullptr ? shape_->count : 0;
}

std::string_view JsonKeyList::operator[](std::size_t index) const {
  return shapeKey(shape_, index);
}

// Values.

JsonValue::JsonValue(const JsonValue& other) : word_() {
  become(copyOfBits(other.bits()));
}

JsonValue JsonValue::boolean(bool value) {
  return fromBits(value ? trueBits : falseBits);
}

JsonValue JsonValue::number(std::string_view text) {
  return JsonValue::text(numberBlockForm, text);
}

JsonValue JsonValue::string(std::string_view text) {
  return JsonValue::text(stringBlockForm, text);
}

JsonValue JsonValue::text(std::uint64_t form, std::string_view text) {
  // A text of up to inlineCapacity bytes lies in the word itself: characters from byte 1 on,
  // length and subkind in the low byte, which comes first in memory on a little-endian machine.
  if (text.size() <= inlineCapacity) {
    std::uint64_t subkind = form == stringBlockForm ? stringSubkind : numberTextSubkind;
    std::uint64_t bits = (text.size() << lengthShift) | (subkind << subkindShift);
    if (!text.empty()) std::memcpy(reinterpret_cast<char*>(&bits) + 1, text.data(), text.size());
    return fromBits(bits);
  }
  if (form == numberBlockForm) {
    if (std::optional<std::int64_t> integer = plainInteger(text)) {
      // Shifting drops the top 8 bits, which for 56-bit values only repeat the sign; numberText()
      // shifts back. So -12345678 takes no block although its text has 9 characters.
      return fromBits((static_cast<std::uint64_t>(*integer) << 8) | integerTag);
    }
  }
  return fromBits(bitsOf(newTextBlock(text, false), form));
}

JsonValue JsonValue::array(JsonArray items) {
  // Takes the block over and leaves items as an empty array, so its destructor has nothing to
  // release.
  return fromBits(std::exchange(items.bits_, arrayForm));
}

JsonValue JsonValue::object(JsonObject members) {
  return fromBits(std::exchange(members.bits_, objectForm));
}

JsonValue JsonValue::share() {
  // Both values now stand for one block: an element replaced through one is seen through the
  // other. reserve() and set() assert that a shared container does not grow.
  if (holdsBlock(bits())) ++referencesOf(bits());
  return fromBits(bits());
}

JsonText JsonValue::numberText() const& {
  if ((bits() & 0xff) != integerTag) return JsonText(text());
  JsonText text;
  // The integer sits in the upper 56 bits; the shift keeps its sign.
  auto value = static_cast<std::int64_t>(bits()) >> 8;
  auto [end, error] = std::to_chars(text.digits_, text.digits_ + sizeof text.digits_, value);
  (void)error;  // 17 characters at most: there is always room
  text.digitCount_ = static_cast<std::uint8_t>(end - text.digits_);
  return text;
}

std::string_view JsonValue::text() const {
  if ((bits() & formMask) != immediateForm) return textOf(blockOf<TextBlock>(bits()));
  // This view points into the value itself and not into a block, so it does not outlast the value
  // or a change to it.
  return {reinterpret_cast<const char*>(&word_) + 1,
          static_cast<std::size_t>((bits() >> lengthShift) & 7)};
}

// Arrays.

JsonArray::JsonArray(std::size_t count) {
  if (count == 0) return;
  ArrayBlock* made = newArrayBlock(count);
  made->size = static_cast<std::uint32_t>(count);
  bits_ = bitsOf(made, arrayForm);
}

JsonArray::JsonArray(std::initializer_list<JsonValue> items) {
  reserve(items.size());
  for (const JsonValue& item : items) push_back(item);
}

JsonArray::JsonArray(const JsonArray& other) : bits_(copyOfBits(other.bits_)) {}

ArrayBlock* JsonArray::block() const {
  return blockOf<ArrayBlock>(bits_);
}

std::size_t JsonArray::size() const {
  return block() != nullptr ? block()->size : 0;
}

JsonValue& JsonArray::operator[](std::size_t index) {
  return begin()[index];
}

const JsonValue& JsonArray::operator[](std::size_t index) const {
  return begin()[index];
}

JsonValue& JsonArray::front() {
  return begin()[0];
}

const JsonValue& JsonArray::front() const {
  return begin()[0];
}

JsonValue& JsonArray::back() {
  return end()[-1];
}

const JsonValue& JsonArray::back() const {
  return end()[-1];
}

JsonValue* JsonArray::begin() {
  return block() != nullptr ? valuesOf(block()) : nullptr;
}

JsonValue* JsonArray::end() {
  return begin() + size();
}

const JsonValue* JsonArray::begin() const {
  return block() != nullptr ? valuesOf(block()) : nullptr;
}

const JsonValue* JsonArray::end() const {
  return begin() + size();
}

bool JsonArray::shared() const {
  return block() != nullptr && block()->references > 1;
}

void JsonArray::push_back(JsonValue value) {
  // The parameter is the function's own value, so an element of this very array can be pushed: it
  // was copied before reserve() moves the slots. Room grows 4, 8, 16 and so on.
  if (block() == nullptr || block()->size == block()->capacity) {
    reserve(std::max<std::size_t>(4, 2 * size()));
  }
  ArrayBlock* items = block();
  valuesOf(items)[items->size] = std::move(value);
  ++items->size;
}

void JsonArray::reserve(std::size_t capacity) {
  ArrayBlock* old = block();
  if (old != nullptr && old->capacity >= capacity) return;
  assert(!shared() && "an array that is shared must not grow");
  ArrayBlock* larger = newArrayBlock(capacity);
  if (old != nullptr) {
    JsonValue* from = valuesOf(old);
    JsonValue* to = valuesOf(larger);
    for (std::size_t i = 0; i < old->size; ++i) to[i] = std::move(from[i]);
    larger->size = old->size;
    // The values have been moved out, and size 0 keeps the release below from going over them.
    old->size = 0;
  }
  bits_ = bitsOf(larger, arrayForm);
  if (old != nullptr) releaseBits(bitsOf(old, arrayForm));
}

void JsonArray::clear() {
  ArrayBlock* items = block();
  if (items == nullptr) return;
  JsonValue* values = valuesOf(items);
  // The block and its capacity are kept. Setting each slot to null releases its value now, which
  // freeContainer() would not do for slots past the size.
  for (std::size_t i = 0; i < items->size; ++i) values[i] = JsonValue();
  items->size = 0;
}

// Objects.

JsonObject::JsonObject(const JsonObject& other) : bits_(copyOfBits(other.bits_)) {}

JsonObject JsonObject::fromMembers(Members members) {
  JsonObject object;
  if (members.empty()) return object;
  // Positions are sorted, not members. For b:1, a:2, b:3 the order is 1, 0, 2; position 0 is
  // skipped because the next one has the same key, leaving a:2, b:3. The sort must be stable, or
  // the last b of the document need not end its run.
  std::vector<std::size_t> order(members.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&members](std::size_t a, std::size_t b) {
    return members[a].key < members[b].key;
  });
  // Of each run of equal keys, the last one came last in the document.
  std::vector<std::string_view> keys;
  std::vector<std::size_t> kept;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k + 1 < order.size() && members[order[k + 1]].key == members[order[k]].key) continue;
    keys.emplace_back(members[order[k]].key);
    kept.push_back(order[k]);
  }
  ObjectBlock* block = newObjectBlock(newShape(keys.data(), keys.size()), keys.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    valuesOf(block)[i] = std::move(members[kept[i]].value);
  }
  object.bits_ = bitsOf(block, objectForm);
  return object;
}

ObjectBlock* JsonObject::block() const {
  return blockOf<ObjectBlock>(bits_);
}

Shape* JsonObject::shape() const {
  return block() != nullptr ? block()->shape : nullptr;
}

JsonValue* JsonObject::values() const {
  return block() != nullptr ? valuesOf(block()) : nullptr;
}

std::size_t JsonObject::size() const {
  return shape() != nullptr ? shape()->count : 0;
}

std::size_t JsonObject::indexOf(std::string_view key) const {
  const Shape* keys = shape();
  // Not found is the count itself, which callers test as index < size(); 0 says the same for an
  // object without a block.
  if (keys == nullptr) return 0;
  std::size_t count = keys->count;
  // Most objects have a handful of keys, which a plain scan finds fastest.
  if (count <= 8) {
    for (std::size_t i = 0; i < count; ++i) {
      if (shapeKey(keys, i) == key) return i;
    }
    return count;
  }
  std::size_t low = 0;
  std::size_t high = count;
  // Keys before low are smaller than key, keys from high on are not. Among the nine keys a to i,
  // looking for c tries e, c and b and ends with low at 2.
  while (low < high) {
    std::size_t middle = low + (high - low) / 2;
    if (shapeKey(keys, middle) < key) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low < count && shapeKey(keys, low) == key ? low : count;
}

const JsonValue& JsonObject::get(std::string_view key) const {
  // One null serves every miss, so a missing key and a key with the value null look alike here;
  // find() tells them apart.
  static const JsonValue null;
  const JsonValue* value = find(key);
  return value != nullptr ? *value : null;
}

const JsonValue* JsonObject::find(std::string_view key) const {
  std::size_t index = indexOf(key);
  return index < size() ? values() + index : nullptr;
}

JsonValue* JsonObject::find(std::string_view key) {
  std::size_t index = indexOf(key);
  return index < size() ? values() + index : nullptr;
}

JsonKeyList JsonObject::keys() const {
  return JsonKeyList(shape());
}

bool JsonObject::shared() const {
  return block() != nullptr && block()->references > 1;
}

void JsonObject::set(std::string_view key, JsonValue value) {
  // Replacing a value needs no new shape or block, so it is allowed on a shared object too, and
  // its other holders see it.
  if (JsonValue* existing = find(key)) {
    *existing = std::move(value);
    return;
  }
  assert(!shared() && "an object that is shared must not grow");
  std::size_t count = size();
  std::vector<std::string_view> keys;
  keys.reserve(count + 1);
  std::size_t position = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::string_view existing = shapeKey(shape(), i);
    if (existing < key) position = i + 1;
    keys.push_back(existing);
  }
  keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(position), key);
  Shape* wider = newShape(keys.data(), keys.size());
  ObjectBlock* old = block();
  if (old != nullptr && old->capacity > count) {
    JsonValue* values = valuesOf(old);
    // From the back, so that no value is overwritten before it has moved: adding b to a, c, d has
    // position 1, so d goes to slot 3, then c to slot 2.
    for (std::size_t i = count; i > position; --i) values[i] = std::move(values[i - 1]);
    values[position] = std::move(value);
    releaseShape(old->shape);
    old->shape = wider;
    return;
  }
  ObjectBlock* larger = newObjectBlock(wider, std::max<std::size_t>(4, 2 * count));
  JsonValue* to = valuesOf(larger);
  if (old != nullptr) {
    JsonValue* from = valuesOf(old);
    for (std::size_t i = 0; i < count; ++i) to[i < position ? i : i + 1] = std::move(from[i]);
  }
  to[position] = std::move(value);
  bits_ = bitsOf(larger, objectForm);
  // The old block still counts all its slots, so this relies on a move leaving nothing behind in
  // them; it also gives up the old block's hold on the old shape.
  if (old != nullptr) releaseBits(bitsOf(old, objectForm));
}

bool JsonObject::erase(std::string_view key) {
  std::size_t index = indexOf(key);
  if (index >= size()) return false;
  std::vector<bool> drop(size());
  drop[index] = true;
  eraseMarked(drop);
  return true;
}

void JsonObject::eraseMarked(const std::vector<bool>& drop) {
  Shape* old = shape();
  JsonValue* values = this->values();
  std::vector<std::string_view> kept;
  std::size_t out = 0;
  for (std::size_t i = 0; i < old->count; ++i) {
    if (drop[i]) {
      // Released here because the slot may end up past the new count, where freeContainer() does
      // not look, as when the last member is dropped.
      values[i] = JsonValue();
      continue;
    }
    kept.push_back(shapeKey(old, i));
    // With a, b, c and b dropped, c moves from slot 2 to slot 1. The check avoids moving a value
    // onto itself.
    if (out != i) values[out] = std::move(values[i]);
    ++out;
  }
  // The views in kept point into the old shape, so it is released after the new one is made. The
  // block stays, with room for later members.
  block()->shape = newShape(kept.data(), kept.size());
  releaseShape(old);
}

JsonObject::iterator JsonObject::begin() {
  // An iterator carries the shape and values of this moment and an index, so it is out of date
  // once a key is added or erased.
  return {shape(), values(), 0};
}

JsonObject::iterator JsonObject::end() {
  return {shape(), values(), size()};
}

JsonObject::const_iterator JsonObject::begin() const {
  return {shape(), values(), 0};
}

JsonObject::const_iterator JsonObject::end() const {
  return {shape(), values(), size()};
}

}  // namespace pv
