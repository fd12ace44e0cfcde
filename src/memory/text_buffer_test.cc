#include "memory/text_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "memory/chunks.h"

namespace pv {
namespace {

TEST(TextBuffer, KeepsEverythingAppendedAcrossChunks) {
  // Pieces from empty to larger than everything before them, up to megabytes,
  // so that appends end exactly at, just before and far beyond chunk ends.
  TextBuffer text;
  std::string expected;
  for (std::size_t i = 0; expected.size() < 12'000'000; ++i) {
    std::string piece(i % 7 == 0 ? expected.size() + 1 : i % 300, static_cast<char>('a' + i % 26));
    if (i % 5 == 0) {
      text.append(piece.size(), piece.empty() ? 'x' : piece[0]);
    } else if (piece.size() == 1) {
      text += piece[0];
    } else {
      text += piece;
    }
    expected += piece;
    ASSERT_EQ(text.size(), expected.size());
  }
  EXPECT_TRUE(text.text() == expected);
}

TEST(TextBuffer, HandsOverItsTextAsOnePiecePerFullChunkAndTheRest) {
  TextBuffer text;
  text.append(std::string(chunkSize, 'a'));
  text.append(std::string(chunkSize + 5, 'b'));
  std::vector<std::string_view> pieces = text.pieces();
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].size(), chunkSize);
  EXPECT_EQ(pieces[1].size(), chunkSize);
  EXPECT_EQ(pieces[2], "bbbbb");
  EXPECT_EQ(pieces[1].substr(0, 1), "b");

  TextBuffer moved = std::move(text);
  EXPECT_EQ(moved.size(), 2 * chunkSize + 5);
  // What was moved from is left empty.
  // NOLINTNEXTLINE(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
  EXPECT_EQ(text.size(), 0u);
}

TEST(TextBuffer, StartsEmpty) {
  TextBuffer text;
  text.append("");
  text.append(0, 'x');
  EXPECT_EQ(text.size(), 0u);
  EXPECT_TRUE(text.pieces().empty());
  EXPECT_EQ(text.text(), "");
}

}  // namespace
}  // namespace pv
