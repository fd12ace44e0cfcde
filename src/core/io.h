#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace pv {

// A byte-stream sink: standard output and error in the program, memory in tests.
class Writer {
 public:
  virtual ~Writer() = default;
  // Writes all of `pieces`, one after another, as one write (a gathered write
  // where the sink takes one), or returns the error that stopped it.
  virtual Status writePieces(std::span<const std::string_view> pieces) = 0;
  // Writes all of `bytes`, or returns the error that stopped it.
  Status write(std::string_view bytes) { return writePieces({&bytes, 1}); }
  // Whether the bytes go to a terminal, which acts on control characters
  // instead of showing them.
  virtual bool isTerminal() const { return false; }
};

// A byte-stream source, such as a response body.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads at least one and up to `capacity` bytes into `buffer`; 0 means the
  // end of the stream and nothing else. A read of no bytes is refused with an
  // error rather than handed to the source, where it could pass for the end
  // or wait for room that never comes.
  Result<std::size_t> read(char* buffer, std::size_t capacity) {
    if (capacity == 0) return Error("a read must ask for at least one byte");
    return readSome(buffer, capacity);
  }
  // The next bytes, at least one unless the stream has ended, as a view that
  // holds until the next call on this source. A source that already holds
  // them in memory lends them, however many; any other reads up to
  // `capacity` bytes into `buffer` as read() does, and the view is of those.
  // A caller that parses in place thus copies nothing the source holds.
  Result<std::string_view> readView(char* buffer, std::size_t capacity) {
    if (capacity == 0) return Error("a read must ask for at least one byte");
    return readViewSome(buffer, capacity);
  }
  // Makes a read that waits on another thread return soon, with an error, and
  // every later read fail. Safe to call from any thread; sources that never
  // wait for long need not do anything.
  virtual void interrupt() {}

 protected:
  // What read does once `capacity` is known to be at least 1.
  virtual Result<std::size_t> readSome(char* buffer, std::size_t capacity) = 0;
  // What readView does once `capacity` is known to be at least 1; sources
  // that hold their bytes lend them here.
  virtual Result<std::string_view> readViewSome(char* buffer, std::size_t capacity) {
    Result<std::size_t> count = readSome(buffer, capacity);
    if (!count) return count.error();
    return std::string_view(buffer, *count);
  }
};

// Writes to a file descriptor the process already holds open. A descriptor in
// non-blocking mode is waited on until it takes more, so only a real error
// stops a write.
class FdWriter final : public Writer {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  Status writePieces(std::span<const std::string_view> pieces) override;
  bool isTerminal() const override;

 private:
  int fd_;
};

// Collects everything written, for tests and in-process callers.
class StringWriter final : public Writer {
 public:
  Status writePieces(std::span<const std::string_view> pieces) override {
    for (std::string_view piece : pieces) text_.append(piece);
    return {};
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Serves a text that the caller keeps alive, without copying it first; a
// view of it is lent whole.
class ViewSource final : public ByteSource {
 public:
  explicit ViewSource(std::string_view text) : text_(text) {}

 private:
  Result<std::size_t> readSome(char* buffer, std::size_t capacity) override;
  Result<std::string_view> readViewSome(char* buffer, std::size_t capacity) override;

  std::string_view text_;
};

// Serves a fixed text, in pieces of at most `chunk` bytes.
class StringSource final : public ByteSource {
 public:
  explicit StringSource(std::string text, std::size_t chunk = std::size_t{64} * 1024)
      : text_(std::move(text)), chunk_(chunk) {}

 private:
  Result<std::size_t> readSome(char* buffer, std::size_t capacity) override;

  std::string text_;
  std::size_t chunk_;
  std::size_t offset_ = 0;
};

}  // namespace pv
