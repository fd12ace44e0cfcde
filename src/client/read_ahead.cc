#include "client/read_ahead.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <system_error>

namespace pv {

namespace {

constexpr std::size_t slotSize = std::size_t{256} * 1024;

}  // namespace

ReadAheadSource::ReadAheadSource(ByteSource& inner, std::size_t directBytes)
    : inner_(inner), directLeft_(directBytes) {}

ReadAheadSource::~ReadAheadSource() {
  if (!helper_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // The helper may be waiting inside the source for bytes that never come.
  inner_.interrupt();
  helper_.join();
}

Result<std::size_t> ReadAheadSource::readSome(char* buffer, std::size_t capacity) {
  if (directLeft_ == 0 && !directForGood_ && !helper_.joinable()) directForGood_ = !startHelper();
  if (helper_.joinable()) return readQueued(buffer, capacity);
  std::size_t wanted = directLeft_ > 0 ? std::min(capacity, directLeft_) : capacity;
  Result<std::size_t> count = inner_.read(buffer, wanted);
  if (count) directLeft_ -= std::min(directLeft_, *count);
  return count;
}

bool ReadAheadSource::startHelper() {
  for (Slot& slot : slots_) slot.bytes.reset(new char[slotSize]);
  try {
    helper_ = std::thread([this] { readAhead(); });
  } catch (const std::system_error&) {
    // Without a thread the body is still read, only without the overlap.
    return false;
  }
  return true;
}

void ReadAheadSource::readAhead() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return filled_ < std::size(slots_) || stopping_; });
    if (stopping_) return;
    // The slot after the last filled one stays put while the caller empties
    // slots at the front, so it is filled without holding the lock.
    Slot& slot = slots_[(front_ + filled_) % std::size(slots_)];
    lock.unlock();
    Result<std::size_t> count = inner_.read(slot.bytes.get(), slotSize);
    lock.lock();
    if (!count) {
      error_ = count.error();
      ended_ = true;
    } else if (*count == 0) {
      ended_ = true;
    } else {
      slot.size = *count;
      ++filled_;
    }
    changed_.notify_all();
    if (ended_) return;
  }
}

Result<std::size_t> ReadAheadSource::readQueued(char* buffer, std::size_t capacity) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return filled_ > 0 || ended_; });
  if (filled_ == 0) {
    if (error_) return *error_;
    return std::size_t{0};
  }
  // The front slot is the caller's until it is handed back below.
  const Slot& slot = slots_[front_];
  lock.unlock();
  std::size_t count = std::min(capacity, slot.size - frontTaken_);
  std::memcpy(buffer, slot.bytes.get() + frontTaken_, count);
  frontTaken_ += count;
  if (frontTaken_ < slot.size) return count;
  lock.lock();
  frontTaken_ = 0;
  front_ = (front_ + 1) % std::size(slots_);
  --filled_;
  lock.unlock();
  changed_.notify_all();
  return count;
}

}  // namespace pv
