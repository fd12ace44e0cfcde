#include "json/document_builder.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <new>
#include <numeric>
#include <string>

#include "core/out_of_memory.h"

namespace pv::json_detail {

namespace {

// Texts outside this range are not looked for again: shorter ones sit in
// their values, and longer ones are rarely repeated word for word.
constexpr std::size_t shortestSharedText = 8;
constexpr std::size_t longestSharedText = 32;
constexpr std::size_t recentTextSlots = 4096;
// Key orders remembered per document; documents with more distinct orders
// make their layouts afresh for the rest.
constexpr std::size_t rememberedLayouts = 4096;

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
  if (!text.empty()) std::memcpy(reinterpret_cast<char*>(&word) + 1, text.data(), text.size());
  return word;
}

}  // namespace

// The keys met so far, each with its id.
class DocumentBuilder::KeyTable {
 public:
  KeyId idOf(std::string_view text) {
    if (2 * (texts_.size() + 1) > slots_.size()) grow();
    std::uint64_t hash = hashBytes(text);
    std::uint32_t& slot =
        slotFor(slots_, hash, [&](std::uint32_t id) { return texts_[id] == text; });
    if (slot == 0) {
      texts_.emplace_back(text);
      hashes_.push_back(hash);
      plain_.push_back(std::none_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\';
      }));
      slot = static_cast<std::uint32_t>(texts_.size());
    }
    return slot - 1;
  }
  std::string_view text(KeyId id) const { return texts_[id]; }
  bool plain(KeyId id) const { return plain_[id]; }

 private:
  void grow() {
    slots_.assign(std::max<std::size_t>(64, 2 * slots_.size()), 0);
    for (std::size_t id = 0; id < texts_.size(); ++id) {
      slotFor(slots_, hashes_[id], [](std::uint32_t) { return false; }) =
          static_cast<std::uint32_t>(id + 1);
    }
  }

  std::vector<std::string> texts_;
  std::vector<std::uint64_t> hashes_;
  std::vector<bool> plain_;
  std::vector<std::uint32_t> slots_;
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

DocumentBuilder::KeyId DocumentBuilder::key(std::string_view text) {
  return keys_->idOf(text);
}

std::optional<std::string_view> DocumentBuilder::plainKey(KeyId id) const {
  if (!keys_->plain(id)) return std::nullopt;
  return keys_->text(id);
}

const TextBlock* DocumentBuilder::newText(std::string_view text, bool lasting) {
  std::size_t size = textBlockSize(text.size());
  void* memory = lasting ? arena_.allocateLasting(size) : arena_.allocate(size);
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
  } else if (!recent.lasting) {
    // A second value holds it: from here on they share a lasting block.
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

Word DocumentBuilder::array(const Word* values, std::size_t count) {
  if (count == 0) return arrayForm;
  auto* block = new (arena_.allocate(arrayBlockSize(count))) ArrayBlock{count};
  std::memcpy(block + 1, values, count * sizeof(Word));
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
  } else if (!layout.lasting) {
    // A second object: from here on they share a lasting list.
    std::vector<std::string_view> sorted(layout.keys->count);
    for (std::size_t i = 0; i < sorted.size(); ++i) sorted[i] = keyOf(layout.keys, i);
    layout.keys = newKeyList(sorted.data(), sorted.size(), true);
    layout.lasting = true;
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

DocumentBuilder::Layout DocumentBuilder::makeLayout(const KeyId* keys, std::size_t count) {
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return keys_->text(keys[a]) < keys_->text(keys[b]);
  });
  Layout layout;
  layout.places.assign(count, dropped);
  std::int32_t next = 0;
  for (std::size_t k = 0; k < count; ++k) {
    // Of equal keys, which sort together, the last came last in the document.
    if (k + 1 < count && keys[order[k + 1]] == keys[order[k]]) continue;
    layout.places[order[k]] = next++;
  }
  layout.keyCount = static_cast<std::size_t>(next);
  return layout;
}

const KeyListBlock* DocumentBuilder::newKeyList(const std::string_view* keys, std::size_t count,
                                                bool lasting) {
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < count; ++i) bytes += keys[i].size();
  // Offsets hold 32 bits: one object's keys beyond 4 GiB cannot be held.
  if (bytes > std::numeric_limits<std::uint32_t>::max()) outOfMemory();
  std::size_t size = keyListBlockSize(count, bytes);
  void* memory = lasting ? arena_.allocateLasting(size) : arena_.allocate(size);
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
