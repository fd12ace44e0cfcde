/*
 * Checks the exact text of both layouts, once from a parsed value and once from single calls.
 */
#include "json_writer.h"

#include <gtest/gtest.h>

namespace pv::sandbox {
namespace {

TEST(JsonWriter, LaysOutCompactOrIndented) {
  RawJson value = *parseRawJson(R"({"a":[1,{"b":null},[]],"c":{},"d":"x"})");
  EXPECT_EQ(jsonText(value, Layout::Compact), R"({"a":[1,{"b":null},[]],"c":{},"d":"x"})");
  // Empty containers stay on one line even when indented, and the closing brace is followed by one
  // line feed.
  EXPECT_EQ(jsonText(value, Layout::Indented),
            "{\n"
            "  \"a\": [\n"
            "    1,\n"
            "    {\n"
            "      \"b\": null\n"
            "    },\n"
            "    []\n"
            "  ],\n"
            "  \"c\": {},\n"
            "  \"d\": \"x\"\n"
            "}\n");
  // A document that is a single number gets the final line feed too.
  EXPECT_EQ(jsonText(RawJson::number("7"), Layout::Indented), "7\n");
}

TEST(JsonWriter, WritesPieceByPiece) {
  std::string out;
  JsonWriter writer(out, Layout::Compact);
  writer.beginArray();
  writer.number(-3);
  writer.string("<q\"uote>");
  writer.boolean(true);
  writer.beginObject();
  writer.key("k");
  writer.literal("null");
  writer.endObject();
  writer.endArray();
  writer.finish();
  // Only the quote inside the string is escaped, "<" and ">" stay, and finish() adds nothing to
  // compact output.
  EXPECT_EQ(out, R"([-3,"<q\"uote>",true,{"k":null}])");
}

}  // namespace
}  // namespace pv::sandbox
