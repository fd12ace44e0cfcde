/*
 * Gives libcurl an allocator that forwards to the C library, except that its string copy can be
 * armed to return null once for a text with a chosen prefix. Arming stores the prefix and then
 * sets an atomic flag. The matching copy clears that flag and sets another, which the test reads
 * afterwards.
 */
#include "testing/curl_allocations.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace pv::testing {

namespace {

// Written only while disarmed, read only while armed.
std::string armedPrefix;
std::atomic<bool> armed{false};
std::atomic<bool> failed{false};

void* allocate(std::size_t size) {
  return std::malloc(size);
}

void release(void* pointer) {
  std::free(pointer);
}

void* reallocate(void* pointer, std::size_t size) {
  return std::realloc(pointer, size);
}

void* allocateZeroed(std::size_t count, std::size_t size) {
  return std::calloc(count, size);
}

char* copy(const char* text) {
  // When several threads copy matching texts at once, the exchange lets just one of them fail.
  if (armed.load(std::memory_order_acquire) &&
      std::strncmp(text, armedPrefix.c_str(), armedPrefix.size()) == 0 && armed.exchange(false)) {
    failed = true;
    return nullptr;
  }
  const std::size_t size = std::strlen(text) + 1;
  auto* duplicate = static_cast<char*>(std::malloc(size));
  if (duplicate != nullptr) std::memcpy(duplicate, text, size);
  return duplicate;
}

}  // namespace

bool routeCurlAllocations() {
  return curl_global_init_mem(CURL_GLOBAL_DEFAULT, allocate, release, reallocate, copy,
                              allocateZeroed) == CURLE_OK;
}

void failNextCurlCopyOf(const std::string& prefix) {
  armed = false;
  failed = false;
  armedPrefix = prefix;
  // Pairs with the acquire load in copy(): a thread that sees the flag set also sees the new
  // prefix.
  armed.store(true, std::memory_order_release);
}

bool curlCopyFailed() {
  return failed;
}

}  // namespace pv::testing
