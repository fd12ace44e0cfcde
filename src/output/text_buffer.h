#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/huge_pages.h"

namespace pv {

// Growable in-memory text that every text view appends to. Appending never
// fails, so the views have no error path.
class TextBuffer {
 public:
  // Appends `text` unchanged.
  void append(std::string_view text) {
    if (text.size() > text_.capacity() - text_.size()) grow(text.size());
    text_.append(text);
  }
  // The current length in bytes.
  std::size_t size() const { return text_.size(); }
  // Everything appended so far.
  const std::string& text() const { return text_; }

 private:
  // Doubles the capacity at least, as appending would. The new block is
  // offered huge pages before the old text is copied in, so that the copy
  // does not fault in page after page of a text that runs to megabytes.
  void grow(std::size_t more) {
    std::string larger;
    larger.reserve(std::max(2 * text_.capacity(), text_.size() + more));
    adviseHugePages(larger);
    larger.append(text_);
    text_.swap(larger);
  }

  std::string text_;
};

}  // namespace pv
