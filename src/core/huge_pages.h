#pragma once

#include <string>

namespace pv {

// Asks the system to back the spare capacity of `text` with huge pages, where
// it offers them. Outputs of tens of megabytes are written into memory never
// touched before, and huge pages turn the thousands of page faults of filling
// it into a few. Only advice: where it is refused, nothing changes.
void adviseHugePages(std::string& text);

}  // namespace pv
