#include "json/document_builder.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <numeric>

#include "json/value_blocks.h"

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
  ~LayoutTable() {
    for (Entry& entry : entries_) releaseShape(entry.layout.shape);
  }
  LayoutTable(const LayoutTable&) = delete;
  LayoutTable& operator=(const LayoutTable&) = delete;

  // The remembered layout of `keys`, or null.
  const Layout* find(const KeyId* keys, std::size_t count, std::uint64_t hash) {
    std::uint32_t slot = slotOf(keys, count, hash);
    return slot != 0 ? &entries_[slot - 1].layout : nullptr;
  }
  bool full() const { return entries_.size() == rememberedLayouts; }
  // Remembers `layout` for `keys` in a table that is not full; returns it
  // where it is kept.
  const Layout* remember(const KeyId* keys, std::size_t count, std::uint64_t hash, Layout layout) {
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

DocumentBuilder::DocumentBuilder()
    : keys_(std::make_unique<KeyTable>()),
      layouts_(std::make_unique<LayoutTable>()),
      recentTexts_(recentTextSlots, nullptr) {}

DocumentBuilder::~DocumentBuilder() {
  for (TextBlock* block : recentTexts_) {
    if (block != nullptr) releaseText(block);
  }
}

DocumentBuilder::KeyId DocumentBuilder::key(std::string_view text) {
  return keys_->idOf(text);
}

std::optional<std::string_view> DocumentBuilder::plainKey(KeyId id) const {
  if (!keys_->plain(id)) return std::nullopt;
  return keys_->text(id);
}

JsonValue DocumentBuilder::string(std::string_view text) {
  if (text.size() < shortestSharedText || text.size() > longestSharedText) {
    return JsonValue::string(text);
  }
  TextBlock*& recent = recentTexts_[hashBytes(text) & (recentTexts_.size() - 1)];
  if (recent == nullptr || textOf(recent) != text) {
    if (recent != nullptr) releaseText(recent);
    // Held by the table, and by every string made from it.
    recent = newTextBlock(text, true);
  }
  ++recent->references;
  return Access::fromBits(bitsOf(recent, stringBlockForm));
}

JsonValue DocumentBuilder::array(JsonValue* values, std::size_t count) {
  if (count == 0) return JsonValue::array();
  ArrayBlock* block = newArrayBlock(count);
  block->size = static_cast<std::uint32_t>(count);
  JsonValue* to = valuesOf(block);
  for (std::size_t i = 0; i < count; ++i) Access::become(to[i], Access::surrender(values[i]));
  return Access::fromBits(bitsOf(block, arrayForm));
}

JsonValue DocumentBuilder::object(const KeyId* keys, JsonValue* values, std::size_t count) {
  if (count == 0) return JsonValue::object(JsonObject());
  const Layout& layout = layoutFor(keys, count);
  retainShape(layout.shape);
  ObjectBlock* block = newObjectBlock(layout.shape, layout.shape->count);
  JsonValue* to = valuesOf(block);
  for (std::size_t i = 0; i < count; ++i) {
    std::int32_t place = layout.places[i];
    if (place == dropped) {
      values[i] = JsonValue();
    } else {
      Access::become(to[place], Access::surrender(values[i]));
    }
  }
  if (&layout == &scratch_) {
    releaseShape(scratch_.shape);
    scratch_.shape = nullptr;
  }
  return Access::fromBits(bitsOf(block, objectForm));
}

const DocumentBuilder::Layout& DocumentBuilder::layoutFor(const KeyId* keys, std::size_t count) {
  if (lastLayout_ != nullptr &&
      std::equal(keys, keys + count, lastKeys_.begin(), lastKeys_.end())) {
    return *lastLayout_;
  }
  std::uint64_t hash = hashKeys(keys, count);
  const Layout* found = layouts_->find(keys, count, hash);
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

DocumentBuilder::Layout DocumentBuilder::makeLayout(const KeyId* keys, std::size_t count) const {
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return keys_->text(keys[a]) < keys_->text(keys[b]);
  });
  Layout layout{nullptr, std::vector<std::int32_t>(count, dropped)};
  std::vector<std::string_view> sorted;
  for (std::size_t k = 0; k < count; ++k) {
    // Of equal keys, which sort together, the last came last in the document.
    if (k + 1 < count && keys[order[k + 1]] == keys[order[k]]) continue;
    layout.places[order[k]] = static_cast<std::int32_t>(sorted.size());
    sorted.push_back(keys_->text(keys[order[k]]));
  }
  layout.shape = newShape(sorted.data(), sorted.size());
  return layout;
}

}  // namespace pv::json_detail
