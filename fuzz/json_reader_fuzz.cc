// The streaming JSON reader. The first byte picks the chunk size in which the
// source hands out the rest of the input; the values read in small chunks must
// equal those read in one piece, and agree with parseJson.
#include <optional>
#include <string>
#include <vector>

#include "core/io.h"
#include "fuzz_support.h"
#include "json/reader.h"

namespace pv::fuzz {
namespace {

// What reading a whole stream gave: the values in order, then a clean end or
// an error.
struct Stream {
  std::vector<JsonValue> values;
  bool cleanEnd = false;
};

// Reads at most a few values, as the client reads one envelope and tests for
// a clean end after it.
Stream readAll(const std::string& text, std::size_t chunk) {
  StringSource source(text, chunk);
  JsonReader reader(source);
  Stream stream;
  for (int i = 0; i < 8; ++i) {
    Result<std::optional<JsonValue>> next = reader.next();
    if (!next.ok()) return stream;
    if (!next->has_value()) {
      stream.cleanEnd = true;
      return stream;
    }
    stream.values.push_back(std::move(**next));
  }
  return stream;
}

bool isNumberLiteral(std::string_view text) {
  std::size_t i = 0;
  auto digits = [&] {
    std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - start;
  };
  if (i < text.size() && text[i] == '-') ++i;
  if (i < text.size() && text[i] == '0') {
    ++i;
  } else if (digits() == 0) {
    return false;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (digits() == 0) return false;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == text.size();
}

void checkDecoded(const JsonValue& value) {
  std::vector<const JsonValue*> pending{&value};
  while (!pending.empty()) {
    const JsonValue* current = pending.back();
    pending.pop_back();
    if (current->isString()) {
      require(isValidUtf8(current->asString()), "strings are valid UTF-8");
    } else if (current->isNumber()) {
      require(isNumberLiteral(current->numberText().view()), "numbers are JSON literals");
    } else if (const JsonArray* array = current->ifArray()) {
      for (const JsonValue& element : *array) pending.push_back(&element);
    } else if (const JsonObject* object = current->ifObject()) {
      std::optional<std::string_view> previous;
      for (const auto& member : *object) {
        require(isValidUtf8(member.key), "keys are valid UTF-8");
        require(!previous || *previous < member.key, "keys ascending and unique");
        previous = member.key;
        pending.push_back(&member.value);
      }
    }
  }
}

}  // namespace
}  // namespace pv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pv::fuzz;
  if (size == 0) return 0;
  const std::size_t chunk = 1 + data[0] % 16;
  const std::string text(asText(data + 1, size - 1));

  Stream small = readAll(text, chunk);
  Stream whole = readAll(text, text.size() + 1);
  require(small.cleanEnd == whole.cleanEnd, "chunking does not change the outcome");
  require(small.values.size() == whole.values.size(), "chunking does not change the count");
  for (std::size_t i = 0; i < small.values.size(); ++i) {
    require(sameValue(small.values[i], whole.values[i]), "chunking does not change values");
    checkDecoded(small.values[i]);
  }

  pv::Result<pv::JsonValue> single = pv::parseJson(text);
  const bool exactlyOne = whole.values.size() == 1 && whole.cleanEnd;
  require(single.ok() == exactlyOne, "parseJson accepts exactly one value");
  if (single.ok()) require(sameValue(*single, whole.values[0]), "parseJson agrees with reader");
  return 0;
}
