#include "json/document_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "json/document.h"
#include "json/reader.h"

namespace pv::json_detail {
namespace {

// A key of the object made by `wideObject`: the JSON text between its quotes
// and the bytes it stands for. Some share a long beginning, some end in a
// zero byte or run past it, some hold bytes above 0x7f.
std::pair<std::string, std::string> keyOf(std::uint64_t n) {
  std::string number = std::to_string(n);
  switch (n % 5) {
    case 0:
      return {"k" + number, "k" + number};
    case 1:
      return {"a shared beginning " + number, "a shared beginning " + number};
    case 2:
      return {"z" + number + "\\u0000", "z" + number + std::string(1, '\0')};
    case 3:
      return {"z" + number, "z" + number};
    default:
      return {"\\u00e9" + number, "\xc3\xa9" + number};
  }
}

TEST(DocumentBuilder, PutsTheKeysOfAnyObjectInByteOrderAndKeepsTheLastValueOfEach) {
  // Below and above the count from which keys are sorted by their bytes in
  // bulk rather than by comparing them.
  for (std::size_t count : {50u, 5000u, 30000u}) {
    SCOPED_TRACE(count);
    // Keys in a shuffled order, one in ten of them repeated later.
    std::uint64_t state = count;
    auto next = [&] {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      return state >> 33;
    };
    std::string text = "{";
    std::map<std::string, std::size_t> expected;
    for (std::size_t i = 0; i < count; ++i) {
      std::uint64_t n = i % 10 == 9 ? next() % (i + 1) : next() % (4 * count);
      auto [json, bytes] = keyOf(n);
      if (i > 0) text += ",";
      text += "\"" + json + "\":" + std::to_string(i);
      expected[bytes] = i;
    }
    text += "}";
    Result<JsonDocument> document = parseJson(text);
    ASSERT_TRUE(document.ok()) << document.error().message();
    JsonObject object = document->root().asObject();
    ASSERT_EQ(object.size(), expected.size());
    auto want = expected.begin();
    for (JsonObject::Member member : object) {
      ASSERT_EQ(member.key, want->first);
      ASSERT_EQ(member.value.numberText(), std::to_string(want->second)) << want->first;
      ++want;
    }
  }
}

}  // namespace
}  // namespace pv::json_detail
