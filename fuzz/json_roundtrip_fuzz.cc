// Reading then writing: a document written by the writer reads back to the
// value it was written from, and writing that again gives the same bytes.
#include <string>

#include "fuzz_support.h"
#include "json/reader.h"
#include "json/writer.h"

namespace pv::fuzz {
namespace {

// The layout rules that hold for any document: one line feed at the end, no
// line ending in a space, indentation in steps of two spaces.
void checkLayout(const std::string& document) {
  require(document.ends_with("\n") && !document.ends_with("\n\n"), "one line feed at the end");
  std::size_t start = 0;
  while (start < document.size()) {
    std::size_t end = document.find('\n', start);
    std::string_view line(document.data() + start, end - start);
    require(!line.empty() && !line.ends_with(" "), "no empty line, no trailing space");
    std::size_t indent = line.find_first_not_of(' ');
    require(indent != std::string_view::npos && indent % 2 == 0, "indent in steps of two");
    start = end + 1;
  }
}

}  // namespace
}  // namespace pv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pv::fuzz;
  pv::Result<pv::JsonValue> value = pv::parseJson(asText(data, size));
  if (!value.ok()) return 0;

  // Written from a share, so that the value read stays whole for comparing.
  pv::ChunkedText written;
  pv::appendJsonDocument(written, value->share());
  const std::string document = written.text();
  checkLayout(document);
  require(document.find_first_of("<>&") == std::string::npos, "HTML characters escaped");

  pv::Result<pv::JsonValue> again = pv::parseJson(document);
  require(again.ok(), "the written document reads back");
  require(sameValue(*value, *again), "it reads back to the same value");

  pv::ChunkedText second;
  pv::appendJsonDocument(second, std::move(*again));
  require(second.text() == document, "writing again gives the same bytes");
  return 0;
}
