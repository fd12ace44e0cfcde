#include "json/document_builder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <limits>
#include <new>
#include <numeric>
#include <string>
#include <utility>

#include "core/out_of_memory.h"

namespace pv::json_detail {

namespace {

// Texts outside this range are not looked for again: shorter ones sit in
// their values, and longer ones are rarely repeated word for word.
constexpr std::size_t shortestSharedText = 8;
constexpr std::size_t longestSharedText = 32;
constexpr std::size_t recentTextSlots = 4096;
// Past this many members of one object, keys are no longer looked up; the
// same from which an object's keys are sorted in bulk.
constexpr std::size_t looseKeysFrom = 4096;
// Key orders remembered per document; documents with more distinct orders
// make their layouts afresh for the rest.
constexpr std::size_t rememberedLayouts = 4096;
// The words an array's block takes from the value stack at a time.
constexpr std::size_t arrayCopyPiece = std::size_t{16} << 10;

std::uint64_t mix(std::uint64_t hash, std::uint64_t word) {
  hash = (hash ^ word) * 0xbf58476d1ce4e5b9ULL;
  return hash ^ (hash >> 31);
}

std::uint64_t hashBytes(std::string_view text) {
  std::uint64_t hash = 0x9e3779b97f4a7c15ULL ^ text.size();
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    hash = mix(hash, word);
  }
  if (i < text.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, text.size() - i);
    hash = mix(hash, word);
  }
  return hash ^ (hash >> 32);
}

std::uint64_t hashKeys(const DocumentBuilder::KeyId* keys, std::size_t count) {
  std::uint64_t hash = 0x9e3779b97f4a7c15ULL ^ count;
  for (std::size_t i = 0; i < count; ++i) hash = mix(hash, keys[i]);
  return hash ^ (hash >> 32);
}

// Open addressing over a power-of-two table of entry numbers plus one; zero
// marks a free slot. Finds the slot of the entry that `matches`, or the free
// slot where it belongs.
template <typename Matches>
std::uint32_t& slotFor(std::vector<std::uint32_t>& slots, std::uint64_t hash, Matches matches) {
  std::size_t mask = slots.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    if (slots[i] == 0 || matches(slots[i] - 1)) return slots[i];
  }
}

// The value of a number text that is a plain integer of 8 to 16 digits, which
// writing the value out in decimal gives back exactly: no leading zero, no
// plus sign, no fraction or exponent.
std::optional<std::int64_t> plainInteger(std::string_view text) {
  std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
  if (digits.size() < 8 || digits.size() > 16 || digits.front() == '0') return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return text.starts_with('-') ? -value : value;
}

// A word holding a text of up to 7 bytes of `subkind`.
Word inlineText(Word subkind, std::string_view text) {
  Word word = (text.size() << lengthShift) | (subkind << subkindShift);
  // Byte by byte, after the tag (the layout is little-endian): for up to
  // seven bytes a call to memcpy costs more than the bytes.
  for (std::size_t i = 0; i < text.size(); ++i) {
    word |= Word{static_cast<unsigned char>(text[i])} << (8 * (i + 1));
  }
  return word;
}

}  // namespace

// The keys met so far, each with its id. The bytes of all keys lie one after
// another in one pool, and each slot of the table holds, beside the id, part
// of the key's hash: an object of millions of distinct keys reads the bytes
// of no other key while it looks its keys up, and reads the pool in order
// when the table grows.
class DocumentBuilder::KeyTable {
 public:
  KeyId idOf(std::string_view text) {
    if (2 * starts_.size() > slots_.size()) grow();
    std::uint64_t hash = hashBytes(text);
    const std::uint64_t tag = hash >> 32 << 32;
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      std::uint64_t slot = slots_[i];
      if (slot == 0) {
        slots_[i] = tag | starts_.size();
        return newId(text);
      }
      auto id = static_cast<KeyId>((slot & 0xffffffff) - 1);
      if ((slot & ~std::uint64_t{0xffffffff}) == tag && this->text(id) == text) return id;
    }
  }
  // Valid until the next key is added.
  std::string_view text(KeyId id) const {
    std::size_t start = starts_[id] & ~plainBit;
    return {pool_.data() + start, (starts_[id + 1] & ~plainBit) - start};
  }
  bool plain(KeyId id) const { return (starts_[id] & plainBit) != 0; }
  // A new id of `text`, which is not looked up again under it.
  KeyId newId(std::string_view text) {
    bool plain = std::none_of(text.begin(), text.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\';
    });
    if (plain) starts_.back() |= plainBit;
    pool_.insert(pool_.end(), text.begin(), text.end());
    starts_.push_back(pool_.size());
    return static_cast<KeyId>(starts_.size() - 2);
  }

 private:
  void grow() {
    slots_.assign(std::max<std::size_t>(64, 2 * slots_.size()), 0);
    std::size_t mask = slots_.size() - 1;
    for (KeyId id = 0; id + 1 < starts_.size(); ++id) {
      std::uint64_t hash = hashBytes(text(id));
      std::size_t i = hash & mask;
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = (hash >> 32 << 32) | (std::uint64_t{id} + 1);
    }
  }

  // Where each key's bytes begin in the pool, and where the next key's will;
  // the top bit tells whether the key reads the same in JSON without escapes.
  static constexpr std::size_t plainBit = std::size_t{1} << 63;
  std::vector<char> pool_;
  std::vector<std::size_t> starts_ = {0};
  // The upper half of a key's hash and its id plus one; zero is free.
  std::vector<std::uint64_t> slots_;
};

// The layouts of the key orders met so far, up to rememberedLayouts.
class DocumentBuilder::LayoutTable {
 public:
  LayoutTable() : slots_(2 * rememberedLayouts, 0) {}

  // The remembered layout of `keys`, or null.
  Layout* find(const KeyId* keys, std::size_t count, std::uint64_t hash) {
    std::uint32_t slot = slotOf(keys, count, hash);
    return slot != 0 ? &entries_[slot - 1].layout : nullptr;
  }
  bool full() const { return entries_.size() == rememberedLayouts; }
  // Remembers `layout` for `keys` in a table that is not full; returns it
  // where it is kept.
  Layout* remember(const KeyId* keys, std::size_t count, std::uint64_t hash, Layout layout) {
    std::uint32_t& slot = slotOf(keys, count, hash);
    entries_.push_back({hash, static_cast<std::uint32_t>(keyPool_.size()),
                        static_cast<std::uint32_t>(count), std::move(layout)});
    keyPool_.insert(keyPool_.end(), keys, keys + count);
    slot = static_cast<std::uint32_t>(entries_.size());
    return &entries_.back().layout;
  }

 private:
  struct Entry {
    std::uint64_t hash;
    std::uint32_t keysStart;
    std::uint32_t count;
    Layout layout;
  };

  std::uint32_t& slotOf(const KeyId* keys, std::size_t count, std::uint64_t hash) {
    return slotFor(slots_, hash, [&](std::uint32_t index) {
      const Entry& entry = entries_[index];
      return entry.hash == hash && entry.count == count &&
             std::equal(keys, keys + count, keyPool_.begin() + entry.keysStart);
    });
  }

  // A deque, so that a layout stays where it is while more are added.
  std::deque<Entry> entries_;
  std::vector<KeyId> keyPool_;
  std::vector<std::uint32_t> slots_;
};

DocumentBuilder::DocumentBuilder(JsonDocument& document)
    : document_(document),
      arena_(JsonDocumentAccess::arena(document)),
      keys_(std::make_unique<KeyTable>()),
      layouts_(std::make_unique<LayoutTable>()),
      recentTexts_(recentTextSlots) {}

DocumentBuilder::~DocumentBuilder() = default;

DocumentBuilder::KeyId DocumentBuilder::key(std::string_view text, std::size_t place) {
  return place < looseKeysFrom ? keys_->idOf(text) : keys_->newId(text);
}

std::optional<std::string_view> DocumentBuilder::plainKey(KeyId id) const {
  if (!keys_->plain(id)) return std::nullopt;
  return keys_->text(id);
}

const TextBlock* DocumentBuilder::newText(std::string_view text, bool kept) {
  std::size_t size = textBlockSize(text.size());
  void* memory = kept ? arena_.allocateKept(size) : arena_.allocate(size);
  auto* block = new (memory) TextBlock{text.size()};
  if (!text.empty()) std::memcpy(block + 1, text.data(), text.size());
  return block;
}

Word DocumentBuilder::string(std::string_view text) {
  if (text.size() <= inlineCapacity) return inlineText(stringSubkind, text);
  if (text.size() < shortestSharedText || text.size() > longestSharedText) {
    return wordOf(newText(text, false), stringBlockForm);
  }
  RecentText& recent = recentTexts_[hashBytes(text) & (recentTexts_.size() - 1)];
  if (recent.block == nullptr || textOf(recent.block) != text) {
    // The first value to hold it has a block of its own, in the order.
    recent = {newText(text, false), false};
  } else if (!recent.kept) {
    // A second value holds it: from here on they share a kept block.
    recent = {newText(text, true), true};
  }
  return wordOf(recent.block, stringBlockForm);
}

Word DocumentBuilder::number(std::string_view text) {
  if (text.size() <= inlineCapacity) return inlineText(numberTextSubkind, text);
  if (std::optional<std::int64_t> integer = plainInteger(text)) {
    return (static_cast<Word>(*integer) << 8) | integerTag;
  }
  return wordOf(newText(text, false), numberBlockForm);
}

Word DocumentBuilder::array(WordStack& values, std::size_t from) {
  const std::size_t count = values.size() - from;
  if (count == 0) return arrayForm;
  auto* block = new (arena_.allocate(arrayBlockSize(count))) ArrayBlock{count};
  auto* to = reinterpret_cast<Word*>(block + 1);
  for (std::size_t left = count; left > 0;) {
    const std::size_t piece = std::min(left, arrayCopyPiece);
    left -= piece;
    // A plain loop: a call to memcpy for a piece this size copies a byte at
    // a time on some processors.
    const Word* source = values.data() + from + left;
    for (std::size_t i = piece; i-- > 0;) to[left + i] = source[i];
    values.truncate(from + left);
  }
  return wordOf(block, arrayForm);
}

Word DocumentBuilder::object(const KeyId* keys, const Word* values, std::size_t count) {
  if (count == 0) return objectForm;
  Layout& layout = layoutFor(keys, count);
  if (layout.keys == nullptr) {
    // The first object of this order holds the list, in the order.
    std::vector<std::string_view> sorted(layout.keyCount);
    for (std::size_t i = 0; i < count; ++i) {
      if (layout.places[i] != dropped) sorted[layout.places[i]] = keys_->text(keys[i]);
    }
    layout.keys = newKeyList(sorted.data(), sorted.size(), false);
  } else if (!layout.kept) {
    // A second object: from here on they share a kept list.
    std::vector<std::string_view> sorted(layout.keys->count);
    for (std::size_t i = 0; i < sorted.size(); ++i) sorted[i] = keyOf(layout.keys, i);
    layout.keys = newKeyList(sorted.data(), sorted.size(), true);
    layout.kept = true;
  }
  auto* block = new (arena_.allocate(objectBlockSize(layout.keys->count))) ObjectBlock{layout.keys};
  auto* to = reinterpret_cast<Word*>(block + 1);
  for (std::size_t i = 0; i < count; ++i) {
    if (layout.places[i] != dropped) to[layout.places[i]] = values[i];
  }
  if (&layout == &scratch_) scratch_ = Layout();
  return wordOf(block, objectForm);
}

void DocumentBuilder::finish(Word root) {
  JsonDocumentAccess::setRoot(document_, root);
}

DocumentBuilder::Layout& DocumentBuilder::layoutFor(const KeyId* keys, std::size_t count) {
  if (lastLayout_ != nullptr &&
      std::equal(keys, keys + count, lastKeys_.begin(), lastKeys_.end())) {
    return *lastLayout_;
  }
  std::uint64_t hash = hashKeys(keys, count);
  Layout* found = layouts_->find(keys, count, hash);
  if (found == nullptr) {
    if (layouts_->full()) {
      scratch_ = makeLayout(keys, count);
      lastLayout_ = nullptr;
      return scratch_;
    }
    found = layouts_->remember(keys, count, hash, makeLayout(keys, count));
  }
  lastKeys_.assign(keys, keys + count);
  lastLayout_ = found;
  return *found;
}

namespace {

// A member of an object being sorted by its key: the key's first twelve bytes
// as two numbers that compare as the bytes do (zeros after the end), and the
// member's place in the document order.
struct SortEntry {
  std::uint64_t high;
  std::uint32_t low;
  std::uint32_t index;
};

SortEntry sortEntry(std::string_view key, std::uint32_t index) {
  unsigned char bytes[12] = {};
  std::memcpy(bytes, key.data(), std::min(key.size(), sizeof bytes));
  SortEntry entry{0, 0, index};
  for (int i = 0; i < 8; ++i) entry.high = (entry.high << 8) | bytes[i];
  for (int i = 8; i < 12; ++i) entry.low = (entry.low << 8) | bytes[i];
  return entry;
}

// The 16 bits of an entry's twelve bytes at `digit`, 0 the last ones.
constexpr int sortDigits = 6;
std::uint32_t digitOf(const SortEntry& entry, int digit) {
  if (digit < 2) return (entry.low >> (16 * digit)) & 0xffff;
  return static_cast<std::uint32_t>(entry.high >> (16 * (digit - 2))) & 0xffff;
}

// Sorts by the twelve bytes, equal ones in the order they came: a radix sort,
// 16 bits at a time from the last, which passes over the digits that all
// entries share. Its cost grows with the count alone, where comparing keys
// scattered over the key pool would miss the cache on almost every
// comparison of a large object.
void radixSort(std::vector<SortEntry>& entries) {
  std::vector<std::array<std::uint32_t, 0x10000>> counts(sortDigits);
  for (const SortEntry& entry : entries) {
    for (int digit = 0; digit < sortDigits; ++digit) ++counts[digit][digitOf(entry, digit)];
  }
  std::vector<SortEntry> other(entries.size());
  for (int digit = 0; digit < sortDigits; ++digit) {
    std::array<std::uint32_t, 0x10000>& count = counts[digit];
    if (count[digitOf(entries.front(), digit)] == entries.size()) continue;
    std::uint32_t start = 0;
    for (std::uint32_t& c : count) start += std::exchange(c, start);
    for (const SortEntry& entry : entries) other[count[digitOf(entry, digit)]++] = entry;
    entries.swap(other);
  }
}

}  // namespace

DocumentBuilder::SortedPlaces DocumentBuilder::sortedPlaces(const KeyId* keys,
                                                            std::size_t count) const {
  SortedPlaces sorted{std::vector<std::uint32_t>(count), std::vector<bool>(count, false)};
  std::vector<std::uint32_t>& order = sorted.order;
  auto byText = [&](std::uint32_t a, std::uint32_t b) {
    return keys_->text(keys[a]) < keys_->text(keys[b]);
  };
  auto same = [&](std::uint32_t a, std::uint32_t b) {
    return keys[a] == keys[b] || keys_->text(keys[a]) == keys_->text(keys[b]);
  };
  // Smaller objects, the most by far, are sorted by comparing keys: the
  // radix sort has 1.5 MB of counts to clear.
  constexpr std::size_t radixFrom = 4096;
  if (count < radixFrom) {
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), byText);
    for (std::size_t k = 0; k + 1 < count; ++k) sorted.repeated[k] = same(order[k], order[k + 1]);
    return sorted;
  }
  std::vector<SortEntry> entries;
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    entries.push_back(sortEntry(keys_->text(keys[i]), static_cast<std::uint32_t>(i)));
  }
  radixSort(entries);
  for (std::size_t i = 0; i < count; ++i) order[i] = entries[i].index;
  // Keys that share their first twelve bytes are put in order by all their
  // bytes; only they can be the same.
  for (std::size_t run = 0; run < count;) {
    std::size_t end = run + 1;
    while (end < count && entries[end].high == entries[run].high &&
           entries[end].low == entries[run].low) {
      ++end;
    }
    if (end - run > 1) {
      auto first = order.begin() + static_cast<std::ptrdiff_t>(run);
      std::stable_sort(first, order.begin() + static_cast<std::ptrdiff_t>(end), byText);
      for (std::size_t k = run; k + 1 < end; ++k) sorted.repeated[k] = same(order[k], order[k + 1]);
    }
    run = end;
  }
  return sorted;
}

DocumentBuilder::Layout DocumentBuilder::makeLayout(const KeyId* keys, std::size_t count) {
  SortedPlaces sorted = sortedPlaces(keys, count);
  const std::vector<std::uint32_t>& order = sorted.order;
  Layout layout;
  layout.places.assign(count, dropped);
  std::int32_t next = 0;
  for (std::size_t k = 0; k < count; ++k) {
    // Of equal keys, which sort together, the last came last in the document.
    if (sorted.repeated[k]) continue;
    layout.places[order[k]] = next++;
  }
  layout.keyCount = static_cast<std::size_t>(next);
  return layout;
}

const KeyListBlock* DocumentBuilder::newKeyList(const std::string_view* keys, std::size_t count,
                                                bool kept) {
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < count; ++i) bytes += keys[i].size();
  // Offsets hold 32 bits: one object's keys beyond 4 GiB cannot be held.
  if (bytes > std::numeric_limits<std::uint32_t>::max()) outOfMemory();
  std::size_t size = keyListBlockSize(count, bytes);
  void* memory = kept ? arena_.allocateKept(size) : arena_.allocate(size);
  auto* list = new (memory) KeyListBlock{count};
  auto* spans = reinterpret_cast<KeyListBlock::Span*>(list + 1);
  char* text = reinterpret_cast<char*>(spans + count);
  std::uint32_t offset = 0;
  for (std::size_t i = 0; i < count; ++i) {
    auto size32 = static_cast<std::uint32_t>(keys[i].size());
    spans[i] = {offset, size32};
    if (size32 > 0) std::memcpy(text + offset, keys[i].data(), size32);
    offset += size32;
  }
  return list;
}

}  // namespace pv::json_detail
