#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "core/io.h"

namespace pv {

// Reads a source on a helper thread while the caller works on what has
// already arrived, so that receiving and decompressing a large body overlap
// with decoding it. The first bytes are read on the caller's thread, so that
// small bodies never start a thread. Reads and errors come out in the order
// the source gave them. Once the helper runs, readView lends what is left of
// the oldest slot it has filled, so that the bytes are not copied again.
class ReadAheadSource final : public ByteSource {
 public:
  // `inner` must outlive this source and is read from one thread at a time.
  explicit ReadAheadSource(ByteSource& inner, std::size_t directBytes = kDirectBytes);
  // Interrupts the source if the helper is still reading, and waits for it.
  ~ReadAheadSource() override;
  ReadAheadSource(const ReadAheadSource&) = delete;
  ReadAheadSource& operator=(const ReadAheadSource&) = delete;

  // How much is read on the caller's thread before the helper starts.
  static constexpr std::size_t kDirectBytes = std::size_t{256} * 1024;

 private:
  Result<std::size_t> readSome(char* buffer, std::size_t capacity) override;
  Result<std::string_view> readViewSome(char* buffer, std::size_t capacity) override;

  struct Slot {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
  };

  // Whether reads are served from the slots, starting the helper once the
  // bytes read directly are used up.
  bool queued();
  bool startHelper();
  void readAhead();
  // The untaken bytes of the front slot once it is filled; empty at the end.
  Result<std::string_view> front();
  // Marks `count` more bytes of the front slot taken, and hands the slot back
  // to the helper once all of it is.
  void take(std::size_t count);

  ByteSource& inner_;
  std::size_t directLeft_;
  // Set when the helper could not be started: every read then goes straight
  // to the source.
  bool directForGood_ = false;
  std::thread helper_;

  std::mutex mutex_;
  std::condition_variable changed_;
  // A ring of filled slots from front_ on, `filled_` of them; the helper
  // fills the one after the last.
  Slot slots_[4];
  std::size_t front_ = 0;
  std::size_t filled_ = 0;
  std::size_t frontTaken_ = 0;
  // The rest of the front slot is lent out until the next read.
  bool frontLent_ = false;
  // Set once the helper has seen the end of the source or an error; the
  // caller sees it after the last filled slot.
  bool ended_ = false;
  std::optional<Error> error_;
  bool stopping_ = false;
};

}  // namespace pv
