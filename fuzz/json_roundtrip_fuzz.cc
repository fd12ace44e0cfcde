// Reading then writing. The first byte picks the reader's buffer size and the
// size of the pieces the source hands out (see readShapeFor); the rest is a
// JSON document. The document the writer makes of the value read must equal,
// byte for byte, a plain reference of the output format, in the standard and
// the terminal-safe escaping; it reads back to the value it was written from,
// and writing that again gives the same bytes.
#include <string>

#include "fuzz_support.h"
#include "json/reader.h"
#include "json/writer.h"
#include "written_reference.h"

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

std::string written(JsonValue& value, JsonEscaping escaping) {
  // Written from a share, so that the value read stays whole for comparing.
  ChunkedText out;
  appendJsonDocument(out, value.share(), escaping);
  return out.text();
}

}  // namespace
}  // namespace pv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pv::fuzz;
  if (size == 0) return 0;
  pv::Result<pv::JsonValue> value = parseShaped(asText(data + 1, size - 1), readShapeFor(data[0]));
  if (!value.ok()) return 0;

  const std::string document = written(*value, pv::JsonEscaping::Standard);
  const std::string terminal = written(*value, pv::JsonEscaping::TerminalSafe);
  std::string expected;
  if (referenceDocument(*value, false, expected)) {
    require(document == expected, "the document follows the output format");
    require(referenceDocument(*value, true, expected), "the same depth again");
    require(terminal == expected, "the terminal document follows the output format");
  }
  checkLayout(document);
  checkLayout(terminal);
  require(document.find_first_of("<>&") == std::string::npos, "HTML characters escaped");

  pv::Result<pv::JsonValue> again = pv::parseJson(document);
  require(again.ok(), "the written document reads back");
  require(sameValue(*value, *again), "it reads back to the same value");
  pv::Result<pv::JsonValue> fromTerminal = pv::parseJson(terminal);
  require(fromTerminal.ok(), "the terminal document reads back");
  require(sameValue(*value, *fromTerminal), "it reads back to the same value too");

  pv::ChunkedText second;
  pv::appendJsonDocument(second, std::move(*again));
  require(second.text() == document, "writing again gives the same bytes");
  return 0;
}
