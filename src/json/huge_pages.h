#pragma once

#include <cstdint>
#include <string>

namespace pv {

// Asks the system to back the spare capacity of `text` with huge pages, where
// it offers them. Outputs of tens of megabytes are written into memory never
// touched before, and huge pages turn the thousands of page faults of filling
// it into a few. Only advice: where it is refused, nothing changes.
void adviseHugePages(std::string& text);

// Offers huge pages for the heap's growth while a large document is decoded:
// its millions of small blocks would otherwise fault in one small page at a
// time, which costs more than the decoding itself. Only advice, like the above.
// It pays off when the heap grows in large steps, which is the program's
// choice to make (see main).
class HeapGrowthAdvice {
 public:
  HeapGrowthAdvice();
  // Advises the heap grown since the last call; cheap enough to call often.
  void adviseGrowth();

 private:
  std::uintptr_t advisedEnd_;
};

}  // namespace pv
