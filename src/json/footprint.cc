/*
 * Walks a decoded value and adds up, for each kind of part, the bytes it occupies in memory and
 * the bytes it would take as compact JSON. Values wait on an explicit stack; each one popped is
 * sorted by its kind and by whether its word holds the data or points to a block, and containers
 * push their children. One set of addresses, kept for the whole walk, stops shared memory from
 * being added twice.
 */
#include "json/footprint.h"

#include <unordered_set>
#include <vector>

#include "json/blocks.h"
#include "json/value_blocks.h"

namespace pv {

namespace {

using namespace json_detail;

// The size of `text` in compact JSON between its quotation marks, with the
// escapes that JSON requires and nothing else escaped.
std::size_t escapedSize(std::string_view text) {
  std::size_t size = 0;
  for (char c : text) {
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

std::size_t textBlockMemory(const TextBlock* block) {
  std::size_t size = textOf(block).size();
  return blockMemory(textHeadSize(size) + size);
}

// Three keys of 4, 5 and 3 bytes add three spans and 12 bytes of text to the head.
std::size_t shapeMemory(const Shape* shape) {
  std::size_t bytes = sizeof(Shape) + shape->count * sizeof(Shape::KeySpan);
  for (std::size_t i = 0; i < shape->count; ++i) bytes += shapeKey(shape, i).size();
  return bytes;
}

class Measure {
 public:
  JsonFootprint run(const JsonValue& root) {
    // A stack on the heap lets deeply nested documents be measured without deep recursion. The
    // pointers stay valid because the tree is not changed during the walk.
    std::vector<const JsonValue*> pending{&root};
    while (!pending.empty()) {
      const JsonValue* value = pending.back();
      pending.pop_back();
      visit(*value, pending);
    }
    return footprint_;
  }

 private:
  // Whether a block with `references` holders is met for the first time; only
  // blocks with several holders are remembered.
  bool firstSight(const void* block, std::uint32_t references) {
    // A block with one holder can't be met again, so it skips the set, which stays small.
    return references == 1 || seen_.insert(block).second;
  }

  void visit(const JsonValue& value, std::vector<const JsonValue*>& pending) {
    std::uint64_t bits = Access::bits(value);
    switch (value.kind()) {
      case JsonValue::Kind::Null:
      case JsonValue::Kind::Bool:
        // The null test comes first so that asBool is asked only of a boolean.
        add(footprint_.literals, 0, value.isNull() || value.asBool() ? 4 : 5);
        return;
      case JsonValue::Kind::Number: {
        std::size_t json = value.numberText().view().size();
        if ((bits & formMask) == immediateForm) {
          add(footprint_.inlineNumbers, 0, json);
        } else {
          const auto* block = blockOf<TextBlock>(bits);
          add(footprint_.blockNumbers,
              firstSight(block, block->references) ? textBlockMemory(block) : 0, json);
        }
        return;
      }
      case JsonValue::Kind::String:
        visitString(value, bits);
        return;
      case JsonValue::Kind::Array: {
        const JsonArray& array = value.asArray();
        const auto* block = blockOf<ArrayBlock>(bits);
        if (block == nullptr) {
          add(footprint_.arrays, 0, 2);
          return;
        }
        // A container met again is skipped with all its contents, JSON bytes included, whereas a
        // repeated string or number still adds its count and JSON bytes.
        if (!firstSight(block, block->references)) return;
        std::size_t commas = array.empty() ? 0 : array.size() - 1;
        // Capacity, not size, so unused element slots count as memory too.
        add(footprint_.arrays, sizeof(ArrayBlock) + block->capacity * sizeof(JsonValue),
            2 + commas);
        for (const JsonValue& element : array) pending.push_back(&element);
        return;
      }
      case JsonValue::Kind::Object:
        visitObject(value.asObject(), bits, pending);
        return;
    }
  }

  void visitString(const JsonValue& value, std::uint64_t bits) {
    std::size_t json = 2 + escapedSize(value.asString());
    if ((bits & formMask) == immediateForm) {
      add(footprint_.inlineStrings, 0, json);
      return;
    }
    const auto* block = blockOf<TextBlock>(bits);
    std::size_t memory = firstSight(block, block->references) ? textBlockMemory(block) : 0;
    // Holders outside the measured value count as well, so a string met once here can still be a
    // shared one.
    add(block->references > 1 ? footprint_.sharedStrings : footprint_.ownStrings, memory, json);
  }

  void visitObject(const JsonObject& object, std::uint64_t bits,
                   std::vector<const JsonValue*>& pending) {
    const auto* block = blockOf<ObjectBlock>(bits);
    if (block == nullptr) {
      add(footprint_.objects, 0, 2);
      return;
    }
    if (!firstSight(block, block->references)) return;
    std::size_t size = object.size();
    // Two braces, a colon per member and the commas between: 7 members give 2 + 7 + 6 = 15.
    add(footprint_.objects, sizeof(ObjectBlock) + block->capacity * sizeof(JsonValue),
        2 + size + (size == 0 ? 0 : size - 1));
    const Shape* shape = block->shape;
    std::size_t listMemory = 0;
    // Objects with different blocks can have the same key list, so its address is always
    // remembered.
    if (seen_.insert(shape).second) {
      listMemory = shapeMemory(shape);
      add(footprint_.keyLists, listMemory, 0);
    }
    // Added directly because add would also count a member.
    footprint_.memberNames.memory += listMemory;
    for (const auto& member : object) {
      add(footprint_.memberNames, 0, 2 + escapedSize(member.key));
      pending.push_back(&member.value);
    }
  }

  static void add(JsonFootprint::Part& part, std::size_t memory, std::size_t json) {
    ++part.count;
    part.memory += memory;
    part.jsonBytes += json;
  }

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

JsonFootprint measureFootprint(const JsonValue& value) {
  return Measure().run(value);
}

}  // namespace pv
