#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "terminal.h"

namespace pv::shell {

enum class Shell { Bash, Zsh, Fish };

// "bash", "zsh" or "fish".
std::string_view nameOf(Shell shell);

// Why `shell` cannot run here (it, or bash-completion for bash, is not
// installed), or nothing when it can.
std::optional<std::string> missing(Shell shell);

// The awks that the completions may find as `awk`: Debian's default, GNU awk
// (the default once installed) and busybox's.
enum class Awk { Mawk, Gawk, Busybox };

// "mawk", "gawk" or "busybox".
std::string_view nameOf(Awk awk);

// Why `awk` cannot run here (it is not installed), or nothing when it can.
std::optional<std::string> missing(Awk awk);

// The prefix that CI installed pardenvale under (PV_SHELL_TEST_PREFIX), whose
// completions the shells must find by their own start-up files; empty when the
// tests bring their own per-user install instead.
std::filesystem::path installedPrefix();

// Where the shells of the tests find pardenvale: `home`/.local for the
// per-user install, or the installed prefix.
std::filesystem::path clientPrefix(const std::filesystem::path& home);

// One completion that a shell offers, and its description where the shell
// shows one.
struct Candidate {
  std::string word;
  std::string description;
  bool operator==(const Candidate&) const = default;
  bool operator<(const Candidate& other) const {
    return std::tie(word, description) < std::tie(other.word, other.description);
  }
};

// Shows a candidate in failure messages.
void PrintTo(const Candidate& candidate, std::ostream* os);

// An interactive login shell on a terminal, with `home` as its home directory
// and nothing in its environment but HOME, TERM, LANG, PATH and `extra`
// ("NAME=VALUE" entries): XDG_DATA_DIRS stays unset, as in an ssh session.
// With `awk`, ~/bin holds that awk as `awk`, which the shell finds first.
//
// Its start-up files in `home` give it a prompt that can be found, two keys
// that show the command line and the list of completions, and what a user's
// own files would hold: completion switched on for zsh and, without an
// installed prefix, a per-user install of this build under ~/.local on PATH.
// Everything else comes from the system's own start-up files.
class ShellSession {
 public:
  // Starts the shell and waits for its first prompt; throws
  // std::runtime_error when it cannot.
  ShellSession(Shell shell, const std::filesystem::path& home,
               const std::vector<std::string>& extra = {}, std::optional<Awk> awk = {});

  // The completions offered for the command line `typed`, sorted; the line
  // is cleared after.
  std::vector<Candidate> candidates(std::string_view typed);
  // The command line after typing `typed` and then TAB once; cleared after.
  std::string lineAfterTab(std::string_view typed);
  // What running `command` printed.
  std::string run(std::string_view command);
  // Everything the shell has written so far, escape sequences removed.
  const std::string& screen() const { return screen_; }
  // Everything the shell has written so far, byte for byte.
  const std::string& bytes() const { return bytes_; }

 private:
  std::string readThrough(std::string_view marker);

  Shell shell_;
  Terminal terminal_;
  std::string screen_;
  std::string bytes_;
};

}  // namespace pv::shell
