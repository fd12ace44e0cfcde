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
  if (queued()) {
    Result<std::string_view> bytes = front();
    if (!bytes) return bytes.error();
    std::size_t count = std::min(capacity, bytes->size());
    // The end of the body is a view of nothing, whose data may be null.
    if (count > 0) std::memcpy(buffer, bytes->data(), count);
    take(count);
    return count;
  }
  std::size_t wanted = directLeft_ > 0 ? std::min(capacity, directLeft_) : capacity;
  Result<std::size_t> count = inner_.read(buffer, wanted);
  if (count) directLeft_ -= std::min(directLeft_, *count);
  return count;
}

Result<std::string_view> ReadAheadSource::readViewSome(char* buffer, std::size_t capacity) {
  if (queued()) {
    Result<std::string_view> bytes = front();
    // Taken at the next call, when the view is no longer used.
    if (bytes && !bytes->empty()) frontLent_ = true;
    return bytes;
  }
  std::size_t wanted = directLeft_ > 0 ? std::min(capacity, directLeft_) : capacity;
  Result<std::string_view> bytes = inner_.readView(buffer, wanted);
  if (bytes) directLeft_ -= std::min(directLeft_, bytes->size());
  return bytes;
}

bool ReadAheadSource::queued() {
  if (directLeft_ == 0 && !directForGood_ && !helper_.joinable()) directForGood_ = !startHelper();
  return helper_.joinable();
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

Result<std::string_view> ReadAheadSource::front() {
  if (frontLent_) {
    frontLent_ = false;
    take(slots_[front_].size - frontTaken_);
  }
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return filled_ > 0 || ended_; });
  if (filled_ == 0) {
    if (error_) return *error_;
    return std::string_view();
  }
  // The front slot is the caller's until take() hands it back.
  const Slot& slot = slots_[front_];
  return std::string_view(slot.bytes.get() + frontTaken_, slot.size - frontTaken_);
}

void ReadAheadSource::take(std::size_t count) {
  frontTaken_ += count;
  if (frontTaken_ < slots_[front_].size) return;
  {
    std::lock_guard lock(mutex_);
    frontTaken_ = 0;
    front_ = (front_ + 1) % std::size(slots_);
    --filled_;
  }
  changed_.notify_all();
}

}  // namespace pv
