// Reading then writing. The first byte picks the reader's buffer size and the
// size of the pieces the source hands out (see readShapeFor); the rest is a
// JSON document. The document the writer makes of the value read must equal,
// byte for byte, a plain reference of the output format, in the standard and
// the terminal-safe escaping; it reads back to the value it was written from,
// and writing that again gives the same bytes. Writing consumes a document, so
// each document written is read again from the text, and the value read first
// stays whole for the references.
#include <string>
#include <string_view>
#include <utility>

#include "fuzz_support.h"
#include "json/document.h"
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

// The document the writer makes of `document`, which it consumes.
std::string written(JsonDocument document, JsonEscaping escaping) {
  TextBuffer out;
  appendJsonDocument(out, std::move(document), escaping);
  return out.text();
}

// `text` read again in `shape` for writing, since writing consumes what it
// writes: the same value as `value`, read from the same text in the same way.
JsonDocument readAgain(std::string_view text, ReadShape shape, JsonValue value) {
  Result<JsonDocument> again = parseShaped(text, shape);
  require(again.ok(), "the text reads again");
  require(sameValue(again->root(), value), "and gives the same value");
  return std::move(*again);
}

}  // namespace
}  // namespace pv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pv::fuzz;
  if (size == 0) return 0;
  const ReadShape shape = readShapeFor(data[0]);
  const std::string_view text = asText(data + 1, size - 1);
  // Kept whole for comparing; the copies below are written.
  pv::Result<pv::JsonDocument> value = parseShaped(text, shape);
  if (!value.ok()) return 0;
  const pv::JsonValue root = value->root();

  const std::string document = written(readAgain(text, shape, root), pv::JsonEscaping::Standard);
  const std::string terminal =
      written(readAgain(text, shape, root), pv::JsonEscaping::TerminalSafe);
  std::string expected;
  if (referenceDocument(root, false, expected)) {
    require(document == expected, "the document follows the output format");
    require(referenceDocument(root, true, expected), "the same depth again");
    require(terminal == expected, "the terminal document follows the output format");
  }
  checkLayout(document);
  checkLayout(terminal);
  require(document.find_first_of("<>&") == std::string::npos, "HTML characters escaped");

  pv::Result<pv::JsonDocument> again = pv::parseJson(document);
  require(again.ok(), "the written document reads back");
  require(sameValue(root, again->root()), "it reads back to the same value");
  pv::Result<pv::JsonDocument> fromTerminal = pv::parseJson(terminal);
  require(fromTerminal.ok(), "the terminal document reads back");
  require(sameValue(root, fromTerminal->root()), "it reads back to the same value too");

  require(written(std::move(*again), pv::JsonEscaping::Standard) == document,
          "writing again gives the same bytes");
  return 0;
}
