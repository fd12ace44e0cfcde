/*
 * Checks how ReadAheadSource passes on the bytes, errors and interruption of an inner ByteSource,
 * and on which threads it reads that source. The inner sources are scripted: one serves a text in
 * fixed pieces and records the ids of the threads that read it, the other stalls until it is
 * interrupted. A second thread may call them while the test thread looks on, so a mutex guards
 * their flags and the set of ids. Each inner source is declared before the ReadAheadSource over it
 * and so outlives it.
 */
#include "client/read_ahead.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "json/reader.h"
#include "testing/piece_source.h"

namespace pv {
namespace {

// Serves a text in pieces, then fails or ends, noting which threads read it.
class RecordingSource final : public ByteSource {
 public:
  RecordingSource(std::string text, std::size_t piece, std::optional<Error> failure = {})
      : pieces_(std::move(text), piece, std::move(failure)) {}

  Result<std::size_t> readSome(char* buffer, std::size_t capacity) override {
    {
      // The lock covers only the set of ids. The read below runs outside it, so calls to readSome
      // must not overlap.
      std::lock_guard lock(mutex_);
      readers_.insert(std::this_thread::get_id());
    }
    return pieces_.read(buffer, capacity);
  }

  std::set<std::thread::id> readers() {
    std::lock_guard lock(mutex_);
    return readers_;
  }

 private:
  testing::PieceSource pieces_;
  std::mutex mutex_;
  std::set<std::thread::id> readers_;
};

// Gives a few bytes, then waits inside read until it is interrupted.
class StallingSource final : public ByteSource {
 public:
  Result<std::size_t> readSome(char* buffer, std::size_t capacity) override {
    std::unique_lock lock(mutex_);
    // The byte needs room in the buffer, so a call with no capacity goes straight to the wait.
    if (!gaveBytes_ && capacity > 0) {
      gaveBytes_ = true;
      buffer[0] = '{';
      return std::size_t{1};
    }
    stalled_ = true;
    // One condition variable serves both the stalled read and awaitStall, so notify_all is used: a
    // single wake-up could go to the wrong waiter.
    changed_.notify_all();
    changed_.wait(lock, [this] { return interrupted_; });
    return Error("interrupted");
  }
  void interrupt() override {
    std::lock_guard lock(mutex_);
    // The flag stays set, so an interrupt that comes before the read begins to wait is not lost:
    // the wait then returns at once.
    interrupted_ = true;
    changed_.notify_all();
  }
  void awaitStall() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stalled_; });
  }
  bool interrupted() {
    std::lock_guard lock(mutex_);
    return interrupted_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool gaveBytes_ = false;
  bool stalled_ = false;
  bool interrupted_ = false;
};

// Reads `source` to its end or first error in pieces of `piece` bytes.
std::string readAll(ByteSource& source, std::size_t piece, std::optional<Error>* failure) {
  std::string text;
  std::string buffer(piece, '\0');
  for (;;) {
    Result<std::size_t> count = source.read(buffer.data(), buffer.size());
    // `failure` is written only here, so after a clean end it keeps what the caller put in it. The
    // bytes read before the error are still returned.
    if (!count) {
      *failure = count.error();
      return text;
    }
    if (*count == 0) return text;
    text.append(buffer, 0, *count);
  }
}

// Running numbers make a lost, repeated or swapped piece visible in a comparison. The last number
// may be cut: size 7 builds "0,1,2,3," and shortens it to "0,1,2,3".
std::string sampleText(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i) text += std::to_string(i) + ',';
  text.resize(size);
  return text;
}

TEST(ReadAheadSource, PassesEveryByteInOrder) {
  struct Case {
    std::size_t size, sourcePiece, readPiece, direct;
  };
  // The cases cover an empty text, reads smaller than, equal to and larger than the source's
  // pieces, and `direct` at 0, at the text size and above it. In the last case the text is one
  // byte longer than `direct`.
  for (const Case& c : {Case{0, 7, 5, 16}, Case{10, 3, 4, 16}, Case{16, 16, 16, 16},
                        Case{3'000'000, 70'000, 4096, 1000}, Case{3'000'000, 300'000, 65536, 0},
                        Case{1'000'000, 1, 1'000'000, 999'999}}) {
    SCOPED_TRACE(::testing::Message() << "size " << c.size << ", pieces " << c.sourcePiece << "/"
                                      << c.readPiece << ", direct " << c.direct);
    std::string text = sampleText(c.size);
    RecordingSource inner(text, c.sourcePiece);
    ReadAheadSource ahead(inner, c.direct);
    std::optional<Error> failure;
    EXPECT_EQ(readAll(ahead, c.readPiece, &failure), text);
    EXPECT_FALSE(failure.has_value());
  }
}

TEST(ReadAheadSource, SmallBodiesAreReadOnTheCallersThread) {
  RecordingSource small(sampleText(ReadAheadSource::kDirectBytes - 1), 1000);
  {
    ReadAheadSource ahead(small);
    std::optional<Error> failure;
    readAll(ahead, 4096, &failure);
  }
  EXPECT_EQ(small.readers(), std::set{std::this_thread::get_id()});

  RecordingSource large(sampleText(4 * ReadAheadSource::kDirectBytes), 1000);
  {
    ReadAheadSource ahead(large);
    std::optional<Error> failure;
    readAll(ahead, 4096, &failure);
  }
  // Exactly two threads may have read, however many pieces of 1000 bytes the text took.
  EXPECT_EQ(large.readers().size(), 2u);
}

TEST(ReadAheadSource, AnErrorComesAfterTheBytesBeforeIt) {
  const Error broken("connection reset");
  // The text has 600,000 bytes, so with 0 and 500 the error lies far beyond the limit, while with
  // 1,000,000 it comes before the limit is reached.
  for (std::size_t direct : {std::size_t{0}, std::size_t{500}, std::size_t{1'000'000}}) {
    SCOPED_TRACE(::testing::Message() << "direct " << direct);
    std::string text = sampleText(600'000);
    RecordingSource inner(text, 50'000, broken);
    ReadAheadSource ahead(inner, direct);
    std::optional<Error> failure;
    EXPECT_EQ(readAll(ahead, 8192, &failure), text);
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->is(broken));
  }
}

TEST(ReadAheadSource, ClosingInterruptsAReadThatWaits) {
  StallingSource inner;
  {
    ReadAheadSource ahead(inner, 0);
    char byte;
    Result<std::size_t> first = ahead.read(&byte, 1);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(*first, 1u);
    // The test thread is not reading now, so a stall proves that another thread went on to a
    // second read by itself. Without this wait the scope could close before that read had begun,
    // and the interruption would go untested.
    inner.awaitStall();
    // Leaving the scope must not wait for bytes that never come.
  }
  EXPECT_TRUE(inner.interrupted());
}

// Once the helper runs, a view is what is left of one slot, here one piece of
// the source, and it holds until the next call; reads in between take from
// the same slot. Every byte comes out once and in order, then the error.
TEST(ReadAheadSource, LendsTheRestOfEachSlotUntilTheNextCall) {
  const Error broken("connection reset");
  struct Case {
    std::size_t size, sourcePiece, direct;
  };
  for (const Case& c : {Case{10, 3, 0}, Case{100'000, 7, 0}, Case{100'000, 1000, 5'000},
                        Case{600'000, 300'000, 0}}) {
    SCOPED_TRACE(::testing::Message()
                 << "size " << c.size << ", piece " << c.sourcePiece << ", direct " << c.direct);
    std::string text = sampleText(c.size);
    RecordingSource inner(text, c.sourcePiece, broken);
    ReadAheadSource ahead(inner, c.direct);
    std::string got;
    char buffer[2];
    // Views and plain reads take turns, so each must pick up exactly where the other stopped.
    for (bool lend = true;; lend = !lend) {
      std::size_t before = got.size();
      if (lend) {
        Result<std::string_view> view = ahead.readView(buffer, sizeof buffer);
        if (!view) {
          EXPECT_TRUE(view.error().is(broken));
          break;
        }
        ASSERT_FALSE(view->empty()) << "the end comes only after the error";
        // Below `direct` a view is limited by the caller's buffer, after that by the source's
        // piece. With piece 1000 and direct 5,000 it may hold 2 bytes while `got` is shorter than
        // 5,000, and up to 1000 from then on.
        EXPECT_LE(view->size(), got.size() < c.direct ? sizeof buffer : c.sourcePiece);
        got += *view;
      } else {
        Result<std::size_t> count = ahead.read(buffer, sizeof buffer);
        if (!count) {
          EXPECT_TRUE(count.error().is(broken));
          break;
        }
        ASSERT_GT(*count, 0u);
        got.append(buffer, *count);
      }
      // Checking the prefix at each step stops at the first wrong byte. It also bounds the loop:
      // substr stops at the end of the text, so surplus bytes compare unequal.
      ASSERT_EQ(got, text.substr(0, got.size())) << "after " << before << " bytes";
    }
    EXPECT_EQ(got, text);
  }
}

// A reader that parses the slots in place, with every token cut at the end of
// a slot somewhere: the slots hold one to seven bytes each.
TEST(ReadAheadSource, AJsonReaderReadsTokensCutAtTheEndOfASlot) {
  std::string text = "[";
  constexpr int count = 400;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ",";
    // The é is written as a six-character JSON escape and the euro sign as three raw UTF-8 bytes,
    // so a slot can end inside either.
    text += R"({"id":)" + std::to_string(i) + R"(,"text":"caf\u00e9 )" + "\xe2\x82\xac" +
            std::to_string(i) + R"(","ok":true})";
  }
  text += "]";
  for (std::size_t piece = 1; piece <= 7; ++piece) {
    SCOPED_TRACE(::testing::Message() << "piece " << piece);
    RecordingSource inner(text, piece);
    ReadAheadSource ahead(inner, 0);
    JsonReader reader(ahead, JsonReader::kMinimumBufferSize);
    auto value = reader.next();
    ASSERT_TRUE(value) << value.error().message();
    ASSERT_TRUE(value->has_value());
    const JsonArray array = (**value).root().asArray();
    ASSERT_EQ(array.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const JsonObject object = array[static_cast<std::size_t>(i)].asObject();
      ASSERT_EQ(object.get("id").numberText(), std::to_string(i));
      // The escape must come out as the two bytes of é, and the raw euro sign unchanged.
      ASSERT_EQ(object.get("text").asString(), "caf\xc3\xa9 \xe2\x82\xac" + std::to_string(i));
      ASSERT_TRUE(object.get("ok").asBool());
    }
    // A result that succeeds but holds no value marks the end of the input, as opposed to an
    // error.
    auto end = reader.next();
    ASSERT_TRUE(end) << end.error().message();
    EXPECT_FALSE(end->has_value());
  }
}

}  // namespace
}  // namespace pv
