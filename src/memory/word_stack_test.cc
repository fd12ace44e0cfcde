#include "memory/word_stack.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "memory/pages.h"
#include "testing/resident_pages.h"

namespace pv {
namespace {

std::uint64_t wordAt(std::size_t i) {
  return i * 0x9e3779b97f4a7c15ULL + 1;
}

void pushWords(WordStack& stack, std::size_t count) {
  for (std::size_t i = stack.size(); i < count; ++i) stack.push() = wordAt(i);
}

// Every word below the top is the one pushed there.
::testing::AssertionResult holdsWords(WordStack& stack) {
  for (std::size_t i = 0; i < stack.size(); ++i) {
    if (stack.data()[i] != wordAt(i)) return ::testing::AssertionFailure() << "word " << i;
  }
  return ::testing::AssertionSuccess();
}

// The resident pages of the stack's mapping from its start up to `words`
// words.
std::size_t residentUpTo(WordStack& stack, std::size_t words) {
  return testing::residentPages(stack.data(), words * sizeof(std::uint64_t));
}

// From a one-page first mapping the stack grows many times over and keeps
// every word, and the words of the pages it still holds stay as they were.
TEST(WordStack, GrowsFromOnePageAndKeepsEveryWord) {
  const std::size_t perPage = pages::pageSize() / sizeof(std::uint64_t);
  WordStack stack(1, 0);
  EXPECT_EQ(stack.size(), 0u);
  stack.truncate(0);
  pushWords(stack, 1);
  EXPECT_EQ(stack.back(), wordAt(0));
  pushWords(stack, 100 * perPage + 3);
  EXPECT_EQ(stack.size(), 100 * perPage + 3);
  EXPECT_TRUE(holdsWords(stack));
  stack.push() = 5;
  EXPECT_EQ(stack.back(), 5u);
  EXPECT_EQ(stack.size(), 100 * perPage + 4);
}

// Popping hands back every page wholly above the top but the kept ones; the
// page that holds the top word stays, and so does every word below it. Pushed
// again, the stack reads its old words back.
TEST(WordStack, PoppingGivesBackThePagesAboveTheTopButTheKeptOnes) {
  const std::size_t page = pages::pageSize();
  const std::size_t perPage = page / sizeof(std::uint64_t);
  struct Case {
    std::size_t keptPages;
    std::size_t popTo;          // words
    std::size_t residentAfter;  // pages
  };
  const std::size_t pushed = 64 * perPage;
  const Case cases[] = {
      {0, 10 * perPage, 10},      // the top at a page's end
      {0, 10 * perPage + 1, 11},  // one word into the next page
      {0, 10 * perPage - 1, 10},
      {0, 0, 0},
      {4, 10 * perPage, 14},
      {4, 10 * perPage + 1, 15},
      // Within the kept pages and a page more, nothing goes back.
      {4, pushed - 5 * perPage, 64},
  };
  for (const Case& c : cases) {
    WordStack stack(page, c.keptPages * page);
    pushWords(stack, pushed);
    ASSERT_EQ(residentUpTo(stack, pushed), 64u);
    stack.truncate(c.popTo);
    EXPECT_EQ(residentUpTo(stack, pushed), c.residentAfter) << c.keptPages << " " << c.popTo;
    EXPECT_TRUE(holdsWords(stack)) << c.keptPages << " " << c.popTo;
    pushWords(stack, pushed);
    EXPECT_TRUE(holdsWords(stack));
  }
}

// Words popped a piece at a time from the top, as an array's words are while
// they are copied out, leave the pages of the popped pieces behind them as
// they go, while the stack keeps growing elsewhere later.
TEST(WordStack, PoppingPieceByPieceKeepsOnlyWhatIsLeft) {
  const std::size_t page = pages::pageSize();
  const std::size_t perPage = page / sizeof(std::uint64_t);
  WordStack stack(page, 2 * page);
  const std::size_t pushed = 200 * perPage;
  pushWords(stack, pushed);
  for (std::size_t left = pushed; left > 0;) {
    left -= std::min(left, 3 * perPage + 5);
    stack.truncate(left);
    ASSERT_TRUE(holdsWords(stack));
    std::size_t usedPages = (left + perPage - 1) / perPage;
    ASSERT_LE(residentUpTo(stack, pushed), usedPages + 3) << left;
  }
  pushWords(stack, 2 * pushed);
  EXPECT_TRUE(holdsWords(stack));
}

}  // namespace
}  // namespace pv
