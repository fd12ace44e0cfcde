/*
 * Checks BodyBuffer with no network: each test plays the sender through take() and the reader
 * through give() or a loan. The limits are a few bytes, so that filling, pausing and draining
 * below half can be followed by hand. Byte order is checked by comparing what comes out with what
 * went in.
 */
#include "client/body_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace pv {
namespace {

// Takes up to `count` bytes out of `buffer`.
std::string giveOut(BodyBuffer& buffer, std::size_t count) {
  std::string out(count, '\0');
  // give() may move fewer bytes than asked, so the unused zero bytes are cut off before any
  // comparison.
  out.resize(buffer.give(out.data(), out.size()));
  return out;
}

TEST(BodyBuffer, GivesOutEveryByteInOrderAcrossManyTakes) {
  BodyBuffer buffer(8);
  std::string sent;
  std::string received;
  // Pieces are two or three bytes long and up to three are read after each, so nothing stays held
  // and the limit of 8 never refuses one.
  for (int piece = 0; piece < 50; ++piece) {
    std::string data = std::to_string(piece) + ",";
    ASSERT_TRUE(buffer.take(data));
    sent += data;
    received += giveOut(buffer, 3);
  }
  received += giveOut(buffer, sent.size());
  EXPECT_EQ(received, sent);
  EXPECT_EQ(buffer.size(), 0u);
  EXPECT_EQ(giveOut(buffer, 4), "");
}

TEST(BodyBuffer, RefusesDataOnceFullUntilDrainedBelowHalf) {
  BodyBuffer buffer(10);
  EXPECT_TRUE(buffer.take("0123456789"));
  EXPECT_FALSE(buffer.take("abc"));
  EXPECT_EQ(buffer.size(), 10u);

  int resumed = 0;
  auto resume = [&] { ++resumed; };
  EXPECT_EQ(giveOut(buffer, 5), "01234");
  buffer.resumeIfDrained(resume);
  EXPECT_EQ(resumed, 0) << "half the limit still waits";

  // One more byte leaves 4 held, below 10 / 2, so the next call resumes and clears the pause.
  EXPECT_EQ(giveOut(buffer, 1), "5");
  buffer.resumeIfDrained(resume);
  EXPECT_EQ(resumed, 1);
  buffer.resumeIfDrained(resume);
  EXPECT_EQ(resumed, 1) << "a sender that is not paused is not resumed";
}

TEST(BodyBuffer, TakesAllThatAResumedSenderDeliversAtOnce) {
  BodyBuffer buffer(4);
  ASSERT_TRUE(buffer.take("abcd"));
  ASSERT_FALSE(buffer.take("efgh"));
  EXPECT_EQ(giveOut(buffer, 3), "abc");

  bool allTaken = true;
  buffer.resumeIfDrained([&] {
    // take() stands before && so that it runs even after a refusal. Held bytes grow from 1 to 13,
    // well past the limit of 4.
    for (const char* held : {"efgh", "ijkl", "mnop"}) allTaken = buffer.take(held) && allTaken;
  });
  EXPECT_TRUE(allTaken);
  EXPECT_EQ(giveOut(buffer, 100), "defghijklmnop");

  EXPECT_TRUE(buffer.take("qrst"));
  EXPECT_FALSE(buffer.take("u")) << "after resuming, a full buffer pauses the sender again";
}

TEST(BodyBuffer, ASenderNeverPausedIsNeverResumed) {
  BodyBuffer buffer(4);
  ASSERT_TRUE(buffer.take("ab"));
  bool resumed = false;
  buffer.resumeIfDrained([&] { resumed = true; });
  EXPECT_FALSE(resumed);
}

TEST(BodyBuffer, ALoanTakesWhatArrivesFirstAndHoldsTheRestInOrder) {
  BodyBuffer buffer(4);
  char lent[5];
  buffer.lend(lent, sizeof lent);
  EXPECT_TRUE(buffer.take("abc"));
  EXPECT_EQ(buffer.lentFilled(), 3u);
  EXPECT_EQ(buffer.size(), 0u);
  EXPECT_TRUE(buffer.take("defgh")) << "the part past the loan cannot be refused alone";
  EXPECT_EQ(buffer.size(), 3u);
  // The limit is compared before appending: 3 held bytes are below 4, so all of "ijk" goes in and
  // makes 6, and the next take() is refused.
  EXPECT_TRUE(buffer.take("ijk")) << "a full loan leaves the limit to decide";
  EXPECT_FALSE(buffer.take("l"));
  EXPECT_EQ(buffer.reclaim(), 5u);
  EXPECT_EQ(std::string(lent, 5), "abcde");
  EXPECT_EQ(giveOut(buffer, 100), "fghijk");
  EXPECT_EQ(buffer.reclaim(), 0u) << "a loan ends once";
}

TEST(BodyBuffer, NothingIsLentWhileBytesAreHeld) {
  BodyBuffer buffer(8);
  ASSERT_TRUE(buffer.take("xy"));
  char lent[4] = {};
  // lend() ignores the request without reporting it; the zero from reclaim() shows that "z" joined
  // the held bytes instead.
  buffer.lend(lent, sizeof lent);
  EXPECT_TRUE(buffer.take("z"));
  EXPECT_EQ(buffer.reclaim(), 0u);
  EXPECT_EQ(giveOut(buffer, 100), "xyz");

  // Once the held bytes are read, a loan goes through again.
  buffer.lend(lent, sizeof lent);
  EXPECT_TRUE(buffer.take("!"));
  EXPECT_EQ(buffer.reclaim(), 1u);
  EXPECT_EQ(lent[0], '!');
}

}  // namespace
}  // namespace pv
