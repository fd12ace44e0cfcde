#pragma once

#include "json/chunked_text.h"

namespace pv {

// Growable in-memory text that every text view appends to. Appending never
// fails, so the views have no error path; the text goes out as its pieces in
// one gathered write.
using TextBuffer = ChunkedText;

}  // namespace pv
