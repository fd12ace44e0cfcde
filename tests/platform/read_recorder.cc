// Preloaded into the program under test, this records every environment
// variable it looks up and every file it opens through the C library, one
// line each ("env NAME", "file PATH"), in the file that PV_READ_LOG names.
// Lookups and opens inside the C library itself are not seen.

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Set while a line is being noted, so that what noting calls is not noted.
thread_local bool noting = false;

int logFile() {
  static const int fd = [] {
    const char* path = next<char* (*)(const char*)>("getenv")("PV_READ_LOG");
    if (path == nullptr) return -1;
    return next<int (*)(const char*, int, ...)>("open")(
        path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  }();
  return fd;
}

void note(const char* kind, const char* what) {
  if (noting || what == nullptr) return;
  noting = true;
  if (int fd = logFile(); fd >= 0) {
    std::string line = std::string(kind) + " " + what + "\n";
    // One write per line keeps lines from several threads whole.
    (void)!write(fd, line.data(), line.size());
  }
  noting = false;
}

mode_t modeOf(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(arguments, mode_t) : 0;
}

}  // namespace

extern "C" {

char* getenv(const char* name) {
  static auto real = next<char* (*)(const char*)>("getenv");
  note("env", name);
  return real(name);
}

char* secure_getenv(const char* name) {
  static auto real = next<char* (*)(const char*)>("secure_getenv");
  note("env", name);
  return real(name);
}

FILE* fopen(const char* path, const char* mode) {
  static auto real = next<FILE* (*)(const char*, const char*)>("fopen");
  note("file", path);
  return real(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
  static auto real = next<FILE* (*)(const char*, const char*)>("fopen64");
  note("file", path);
  return real(path, mode);
}

int open(const char* path, int flags, ...) {
  static auto real = next<int (*)(const char*, int, ...)>("open");
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  note("file", path);
  return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  static auto real = next<int (*)(const char*, int, ...)>("open64");
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  note("file", path);
  return real(path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
  static auto real = next<int (*)(int, const char*, int, ...)>("openat");
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  note("file", path);
  return real(directory, path, flags, mode);
}

DIR* opendir(const char* path) {
  static auto real = next<DIR* (*)(const char*)>("opendir");
  note("file", path);
  return real(path);
}

int stat(const char* path, struct stat* status) {
  static auto real = next<int (*)(const char*, struct stat*)>("stat");
  note("file", path);
  return real(path, status);
}

int access(const char* path, int mode) {
  static auto real = next<int (*)(const char*, int)>("access");
  note("file", path);
  return real(path, mode);
}

}  // extern "C"
