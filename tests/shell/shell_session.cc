#include "shell_session.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pv::shell {

namespace {

namespace fs = std::filesystem;

// What the start-up files make each shell show, and the keys bound to show
// the command line (Ctrl-X p) and the completions (Ctrl-X l): zsh and fish
// list them below the line, bash inserts them all into the line (readline's
// list of them misbehaves after a list without any). The markers are never
// typed, so finding one means the shell printed it.
constexpr std::string_view prompt = "pv> ";
constexpr std::string_view lineStart = "<pv-line>";
constexpr std::string_view lineEnd = "</pv-line>";
constexpr std::string_view showLine = "\x18p";
constexpr std::string_view listCompletions = "\x18l";

fs::path programOf(Shell shell) {
  return fs::path("/usr/bin") / nameOf(shell);
}

void write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path);
  out << text;
  if (!out) throw std::runtime_error("could not write " + path.string());
}

void link(const fs::path& target, const fs::path& path) {
  fs::create_directories(path.parent_path());
  fs::create_symlink(target, path);
}

// This build as a user installs it for themselves: under ~/.local, where
// bash-completion and fish look on their own; zsh and PATH are told in the
// start-up files, as a user would.
void installForUser(const fs::path& home) {
  fs::path local = home / ".local";
  fs::path completions = PV_COMPLETIONS_DIR;
  link(PV_PARDENVALE_BINARY, local / "bin/pardenvale");
  link(completions / "pardenvale.bash", local / "share/bash-completion/completions/pardenvale");
  link(completions / "_pardenvale", local / "share/zsh/site-functions/_pardenvale");
  link(completions / "pardenvale.fish", local / "share/fish/vendor_completions.d/pardenvale.fish");
}

// Writes the start-up files of `shell` in `home`. Like Debian's default
// ~/.profile, they put ~/bin and ~/.local/bin on PATH when they exist.
void writeStartupFiles(Shell shell, const fs::path& home) {
  switch (shell) {
    case Shell::Bash:
      // A login bash reads this after /etc/profile, which loads bash-completion.
      write(home / ".bash_profile",
            "for dir in ~/.local/bin ~/bin; do [ -d \"$dir\" ] && PATH=$dir:$PATH; done\n"
            "PS1='pv> '\n"
            "bind 'set bell-style none'\n"
            "bind '\"\\C-xl\": insert-completions'\n"
            "__pv_show_line() {\n"
            "  printf '<pv-line>%s</pv-line>\\n' \"$READLINE_LINE\"\n"
            "  READLINE_LINE= READLINE_POINT=0\n"
            "}\n"
            "bind -x '\"\\C-xp\": __pv_show_line'\n");
      return;
    case Shell::Zsh:
      // As a user who installed under ~/.local would, this tells zsh where
      // that install keeps its functions.
      write(home / ".zshrc",
            "for dir in ~/.local/bin ~/bin; do [[ -d $dir ]] && path=($dir $path); done\n"
            "[[ -d ~/.local/share/zsh/site-functions ]] &&\n"
            "  fpath=(~/.local/share/zsh/site-functions $fpath)\n"
            "autoload -Uz compinit && compinit\n"
            "PS1='pv> '\n"
            "unsetopt beep\n"
            "pv-show-line() {\n"
            "  zle -M \"<pv-line>$BUFFER</pv-line>\"\n"
            "  BUFFER=\n"
            "}\n"
            "zle -N pv-show-line\n"
            "bindkey '^Xp' pv-show-line\n"
            "bindkey '^Xl' list-choices\n");
      return;
    case Shell::Fish:
      write(home / ".config/fish/config.fish",
            "for dir in ~/.local/bin ~/bin\n"
            "  test -d $dir; and set -gx PATH $dir $PATH\n"
            "end\n"
            "set -g fish_greeting\n"
            "function fish_prompt; printf 'pv> '; end\n"
            "bind \\cxl 'printf \"\\n\"; complete -C (commandline -cp); commandline -f repaint'\n"
            "bind \\cxp 'printf \"<pv-line>%s</pv-line>\\n\" (commandline); commandline \"\"; "
            "commandline -f repaint'\n");
      return;
  }
}

fs::path programOf(Awk awk) {
  // busybox runs the applet that its name says.
  return fs::path("/usr/bin") / nameOf(awk);
}

// Makes `awk` the one that the shells find first, through ~/bin: a login
// shell takes its PATH from the system's start-up files, which leave out any
// directory that the environment put first.
void chooseAwk(Awk awk, const fs::path& home) {
  fs::path path = home / "bin/awk";
  fs::remove(path);
  link(programOf(awk), path);
}

std::vector<std::string> startShell(Shell shell, const fs::path& home, std::optional<Awk> awk) {
  if (installedPrefix().empty() && !fs::exists(home / ".local")) installForUser(home);
  writeStartupFiles(shell, home);
  if (awk) chooseAwk(*awk, home);
  return {programOf(shell).string(), "-l", "-i"};
}

std::vector<std::string> environmentOf(const fs::path& home,
                                       const std::vector<std::string>& extra) {
  std::vector<std::string> environment = {"HOME=" + home.string(), "TERM=dumb", "LANG=C.UTF-8",
                                          "PATH=/usr/local/bin:/usr/bin:/bin"};
  environment.insert(environment.end(), extra.begin(), extra.end());
  return environment;
}

// `text` without terminal control sequences and bells.
std::string withoutEscapes(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\x07') continue;
    if (c != '\x1b') {
      out += c;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '[') {
      // A control sequence ends at its first byte from '@' to '~'.
      i += 2;
      while (i < text.size() && (text[i] < '@' || text[i] > '~')) ++i;
    } else if (i + 1 < text.size() && text[i + 1] == ']') {
      // An operating system command ends with a bell or ESC backslash.
      i += 2;
      while (i < text.size() && text[i] != '\x07' && text[i] != '\x1b') ++i;
      if (i < text.size() && text[i] == '\x1b') ++i;
    } else {
      ++i;
    }
  }
  return out;
}

// What is left visible of one line of output: a carriage return starts the
// line over, and blanks at the end show nothing.
std::string visible(std::string_view line) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::size_t start = line.rfind('\r');
  if (start != std::string_view::npos) line.remove_prefix(start + 1);
  std::size_t end = line.find_last_not_of(' ');
  return std::string(line.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

std::vector<std::string> wordsOf(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The candidates on one line of a completion list: fish's "word<TAB>text",
// zsh's "word [word...] -- text", or words alone.
void addCandidates(std::string_view line, std::vector<Candidate>& into) {
  std::string_view words = line;
  std::string description;
  if (std::size_t tab = line.find('\t'); tab != std::string_view::npos) {
    words = line.substr(0, tab);
    description = line.substr(tab + 1);
  } else if (std::size_t dashes = line.find(" -- "); dashes != std::string_view::npos) {
    words = line.substr(0, dashes);
    description = line.substr(dashes + 4);
  }
  for (std::string& word : wordsOf(words)) into.push_back({std::move(word), description});
}

// The command line shown between the markers at the end of `shown`.
std::string lineIn(std::string_view shown) {
  std::size_t start = shown.rfind(lineStart) + lineStart.size();
  return std::string(shown.substr(start, shown.size() - lineEnd.size() - start));
}

// The completions that bash inserted in place of the word being typed, each
// followed by a space; the line stays as typed when there are none.
std::vector<Candidate> insertedCandidates(std::string_view typed, std::string_view line) {
  std::vector<Candidate> found;
  if (line == typed) return found;
  std::size_t wordStart = typed.find_last_of(" =:") + 1;
  for (std::string& word : wordsOf(line.substr(wordStart))) found.push_back({std::move(word), ""});
  return found;
}

// The completions that zsh or fish listed on lines of their own between the
// line being typed (the first line) and the line drawn again after them,
// which begins with the prompt.
std::vector<Candidate> listedCandidates(const std::string& shown) {
  std::vector<Candidate> found;
  std::istringstream lines(shown.substr(0, shown.rfind(lineStart)));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::string text = visible(line);
    if (text.find(prompt) == std::string::npos) addCandidates(text, found);
  }
  return found;
}

}  // namespace

std::string_view nameOf(Shell shell) {
  switch (shell) {
    case Shell::Bash:
      return "bash";
    case Shell::Zsh:
      return "zsh";
    case Shell::Fish:
      return "fish";
  }
  return "?";
}

std::string_view nameOf(Awk awk) {
  switch (awk) {
    case Awk::Mawk:
      return "mawk";
    case Awk::Gawk:
      return "gawk";
    case Awk::Busybox:
      return "busybox";
  }
  return "?";
}

std::optional<std::string> missing(Awk awk) {
  fs::path program = programOf(awk);
  if (!fs::exists(program)) return program.string() + " is not installed";
  return std::nullopt;
}

std::optional<std::string> missing(Shell shell) {
  fs::path program = programOf(shell);
  if (!fs::exists(program)) return program.string() + " is not installed";
  if (shell == Shell::Bash && !fs::exists("/usr/share/bash-completion/bash_completion")) {
    return "bash-completion is not installed";
  }
  return std::nullopt;
}

fs::path installedPrefix() {
  const char* prefix = std::getenv("PV_SHELL_TEST_PREFIX");
  return prefix != nullptr ? fs::path(prefix) : fs::path();
}

fs::path clientPrefix(const fs::path& home) {
  fs::path prefix = installedPrefix();
  return prefix.empty() ? home / ".local" : prefix;
}

void PrintTo(const Candidate& candidate, std::ostream* os) {
  *os << '"' << candidate.word << '"';
  if (!candidate.description.empty()) *os << " (" << candidate.description << ')';
}

ShellSession::ShellSession(Shell shell, const fs::path& home, const std::vector<std::string>& extra,
                           std::optional<Awk> awk)
    : shell_(shell), terminal_(startShell(shell, home, awk), environmentOf(home, extra)) {
  readThrough(prompt);
}

std::vector<Candidate> ShellSession::candidates(std::string_view typed) {
  terminal_.type(std::string(typed) + std::string(listCompletions) + std::string(showLine));
  std::string shown = readThrough(lineEnd);
  std::vector<Candidate> found =
      shell_ == Shell::Bash ? insertedCandidates(typed, lineIn(shown)) : listedCandidates(shown);
  std::sort(found.begin(), found.end());
  return found;
}

std::string ShellSession::lineAfterTab(std::string_view typed) {
  terminal_.type(std::string(typed) + "\t" + std::string(showLine));
  return lineIn(readThrough(lineEnd));
}
std::string ShellSession::run(std::string_view command) {
  // The markers are printed from pieces, so the echo of the typed line never
  // holds them.
  terminal_.type("printf '<pv-%s>' out; " + std::string(command) + "; printf '</pv-%s>' out\n");
  std::string shown = readThrough("</pv-out>");
  std::size_t start = shown.rfind("<pv-out>") + std::string_view("<pv-out>").size();
  std::string output =
      shown.substr(start, shown.size() - std::string_view("</pv-out>").size() - start);
  std::erase(output, '\r');
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

std::string ShellSession::readThrough(std::string_view marker) {
  std::string written = terminal_.readThrough(marker);
  bytes_ += written;
  std::string shown = withoutEscapes(written);
  screen_ += shown;
  return shown;
}

}  // namespace pv::shell
