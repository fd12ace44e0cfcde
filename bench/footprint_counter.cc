/*
 * Sizes a decoded document by walking its values from the root with a stack of pending ones,
 * adding each to the part for its kind. Where a value's bytes sit picks the part: no block means
 * they fit in its word, a string's block inside an arena chunk is its own, and a string's block
 * elsewhere is shared. One set of addresses already met keeps shared string blocks and key lists
 * from adding their memory twice.
 */
#include <unordered_set>
#include <vector>

#include "footprint.h"
#include "json/layout.h"

namespace pv {

namespace {

using namespace json_detail;

// The size of `text` in compact JSON between its quotation marks, with the
// escapes that JSON requires and nothing else escaped.
std::size_t escapedSize(std::string_view text) {
  std::size_t size = 0;
  for (char c : text) {
    // Unsigned, so that UTF-8 bytes from 0x80 up count as one byte each; as negative chars they
    // would pass the control character test below.
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      size += 2;
    } else if (byte < 0x20) {
      size += c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t' ? 2 : 6;
    } else {
      ++size;
    }
  }
  return size;
}

// Blocks take their size rounded up to 8 bytes.
constexpr std::size_t carved(std::size_t size) {
  // 17 becomes 24, and 16 stays 16.
  return (size + 7) & ~std::size_t{7};
}

class Measure {
 public:
  explicit Measure(JsonDocument& document) : arena_(JsonDocumentAccess::arena(document)) {}

  // Totals and seen blocks build up in the members, so each Measure serves one run.
  JsonFootprint run(JsonValue root) {
    std::vector<JsonValue> pending{root};
    while (!pending.empty()) {
      JsonValue value = pending.back();
      pending.pop_back();
      visit(value, pending);
    }
    return footprint_;
  }

 private:
  void visit(JsonValue value, std::vector<JsonValue>& pending) {
    const void* block = heldBlock(*value.word());
    switch (value.kind()) {
      case JsonValue::Kind::Null:
      case JsonValue::Kind::Bool:
        // The null test comes first, so asBool is asked only of a Bool; false is the one literal
        // of 5 bytes.
        add(footprint_.literals, 0, value.isNull() || value.asBool() ? 4 : 5);
        return;
      case JsonValue::Kind::Number: {
        std::size_t json = value.numberText().view().size();
        if (block == nullptr) {
          add(footprint_.inlineNumbers, 0, json);
        } else {
          add(footprint_.blockNumbers, carved(textBlockSize(json)), json);
        }
        return;
      }
      case JsonValue::Kind::String: {
        std::size_t size = value.asString().size();
        std::size_t json = 2 + escapedSize(value.asString());
        if (block == nullptr) {
          add(footprint_.inlineStrings, 0, json);
        } else if (arena_.chunkOf(block)) {
          add(footprint_.ownStrings, carved(textBlockSize(size)), json);
        } else {
          // Kept: the block that the repeats of a text share.
          std::size_t memory = seen_.insert(block).second ? carved(textBlockSize(size)) : 0;
          add(footprint_.sharedStrings, memory, json);
        }
        return;
      }
      case JsonValue::Kind::Array: {
        JsonArray array = value.asArray();
        // Without the test for empty, size() - 1 would wrap around to a huge count.
        std::size_t commas = array.empty() ? 0 : array.size() - 1;
        std::size_t memory = block == nullptr ? 0 : carved(arrayBlockSize(array.size()));
        add(footprint_.arrays, memory, 2 + commas);
        for (JsonValue element : array) pending.push_back(element);
        return;
      }
      case JsonValue::Kind::Object:
        visitObject(value.asObject(), block, pending);
        return;
    }
  }

  void visitObject(JsonObject object, const void* block, std::vector<JsonValue>& pending) {
    std::size_t size = object.size();
    std::size_t memory = block == nullptr ? 0 : carved(objectBlockSize(size));
    // Two braces, a colon per member and the commas between: 7 members give 2 + 7 + 6 = 15.
    add(footprint_.objects, memory, 2 + size + (size == 0 ? 0 : size - 1));
    if (block == nullptr) return;
    const KeyListBlock* keys = static_cast<const ObjectBlock*>(block)->keys;
    std::size_t listMemory = 0;
    // The first object met with a key list carries its memory; later ones sharing it add 0.
    if (seen_.insert(keys).second) {
      std::size_t bytes = 0;
      for (std::size_t i = 0; i < keys->count; ++i) bytes += keyOf(keys, i).size();
      listMemory = carved(keyListBlockSize(keys->count, bytes));
      add(footprint_.keyLists, listMemory, 0);
    }
    // Added directly, because add() would also raise the count, which is of members.
    footprint_.memberNames.memory += listMemory;
    for (JsonObject::Member member : object) {
      add(footprint_.memberNames, 0, 2 + escapedSize(member.key));
      pending.push_back(member.value);
    }
  }

  static void add(JsonFootprint::Part& part, std::size_t memory, std::size_t json) {
    ++part.count;
    part.memory += memory;
    part.jsonBytes += json;
  }

  const Arena& arena_;
  JsonFootprint footprint_;
  std::unordered_set<const void*> seen_;
};

}  // namespace

JsonFootprint::Part JsonFootprint::total() const {
  Part sum;
  for (const Part* part : {&objects, &memberNames, &arrays, &inlineStrings, &ownStrings,
                           &sharedStrings, &inlineNumbers, &blockNumbers, &literals}) {
    sum.count += part->count;
    sum.memory += part->memory;
    sum.jsonBytes += part->jsonBytes;
  }
  return sum;
}

JsonFootprint measureFootprint(JsonDocument& document) {
  return Measure(document).run(document.root());
}

}  // namespace pv
