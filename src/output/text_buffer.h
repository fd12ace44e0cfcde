#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pv {

// Growable in-memory text that every text view appends to. Appending never
// fails, so the views have no error path.
class TextBuffer {
 public:
  // Appends `text` unchanged.
  void append(std::string_view text) { text_.append(text); }
  // The current length in bytes.
  std::size_t size() const { return text_.size(); }
  // Everything appended so far.
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace pv
