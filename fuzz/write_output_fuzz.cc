// The output driver over arbitrary decoded documents, in text mode for every
// command and section and in JSON mode, to a pipe and to a terminal.
//
// Input: the first byte picks the view (its low four bits: text for values 0
// to 8, JSON for 9 to 15; see invocationFor) and, in bit 4, a terminal; the
// second byte picks the reader's buffer size and piece size (readShapeFor);
// the API key runs from there to the first line feed; the rest is the JSON
// data object.
//
// Checks: writing succeeds; no form of the key (the key, the key as the
// output escapes it, its form and path-segment escapings) is left in the
// output except where it overlaps a "[REDACTED]" (the whole text in text
// mode, each string and number in JSON mode); and in JSON mode the output is
// byte for byte the reference document of the value written, redacted by the
// reference rules (written_reference.h), and when no form of the key occurs
// in the document, the reference document as it is.
#include <span>
#include <string>
#include <vector>

#include "core/invocation.h"
#include "core/io.h"
#include "fuzz_support.h"
#include "json/document.h"
#include "json/reader.h"
#include "output/detail_sections.h"
#include "output/write_output.h"
#include "output/written_form.h"
#include "url/escape.h"
#include "written_reference.h"

namespace pv::fuzz {
namespace {

constexpr std::string_view fallbackKey = "k3y s/\xc3\xa9";

// Collects what is written, as a terminal would receive it.
class TerminalWriter final : public Writer {
 public:
  Status writePieces(std::span<const std::string_view> pieces) override {
    for (std::string_view piece : pieces) text_.append(piece);
    return {};
  }
  bool isTerminal() const override { return true; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

Invocation invocationFor(uint8_t choice, std::string key) {
  Invocation invocation;
  invocation.apiKey = std::move(key);
  invocation.baseUrl = "http://127.0.0.1:1";
  const unsigned mode = choice % 16;
  invocation.jsonOutput = mode >= 9;
  const unsigned view = invocation.jsonOutput ? mode - 9 : mode;
  if (view == 0) {
    invocation.command = Command::list;
  } else if (view == 1) {
    invocation.command = Command::status;
    invocation.recordingId = "r1";
  } else {
    invocation.command = Command::detail;
    invocation.recordingId = "r1";
    if (view >= 3 && view - 3 < detailSections.size())
      invocation.section = detailSections[view - 3];
  }
  return invocation;
}

// The forms of the key that must not be left in text written in `form`.
std::vector<ReferencePattern> keyForms(const std::string& key, WrittenForm form) {
  return {{key, false},
          {referenceWritten(key, form).text, false},
          {escapeForm(key), true},
          {escapePathSegment(key), true}};
}

bool isBlankAscii(std::string_view text) {
  return text.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos;
}

void checkText(const std::string& output, const std::string& key, bool terminal) {
  const std::vector<ReferencePattern> forms =
      keyForms(key, terminal ? WrittenForm::TerminalText : WrittenForm::AsItIs);
  if (!naiveAffordable(output.size(), forms)) return;
  require(!holdsUnmarked(output, forms), "no form of the key in the text");
}

// `pristine` is the record as read again, since writing consumed the first.
void checkJson(const std::string& output, const std::string& key, bool terminal,
               JsonDocument& pristine, const Invocation& invocation) {
  const std::vector<ReferencePattern> forms =
      keyForms(key, terminal ? WrittenForm::TerminalJsonString : WrittenForm::JsonString);
  if (!naiveAffordable(output.size(), forms)) return;
  forEachWrittenToken(output, [&](std::string_view token) {
    require(!holdsUnmarked(token, forms), "no form of the key in a string or number");
  });

  if (invocation.section) pristine.reroot(detailSection(pristine, *invocation.section));
  std::string expected;
  if (!referenceDocument(pristine.root(), terminal, expected, &forms)) return;
  require(output == expected, "JSON output is the reference document, redacted");
  if (!referenceDocument(pristine.root(), terminal, expected)) return;
  bool keyOccurs = false;
  for (std::size_t i = 0; i < expected.size() && !keyOccurs; ++i) {
    keyOccurs = firstAt(expected, i, forms) != nullptr;
  }
  if (!keyOccurs) require(output == expected, "JSON output follows the output format");
}

}  // namespace
}  // namespace pv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pv::fuzz;
  if (size < 2) return 0;
  const ReadShape shape = readShapeFor(data[1]);
  std::string_view rest = asText(data + 2, size - 2);
  std::size_t newline = rest.find('\n');
  if (newline == std::string_view::npos) return 0;
  std::string key(rest.substr(0, newline));
  if (isBlankAscii(key)) key = std::string(fallbackKey);
  const std::string_view document = rest.substr(newline + 1);
  pv::Result<pv::JsonDocument> record = parseShaped(document, shape);
  if (!record.ok() || !record->root().isObject()) return 0;

  const pv::Invocation invocation = invocationFor(data[0], key);
  const bool terminal = (data[0] & 0x10) != 0;
  std::string output;
  if (terminal) {
    TerminalWriter out;
    require(pv::writeOutput(out, std::move(*record), invocation).ok(), "writing succeeds");
    output = out.text();
  } else {
    pv::StringWriter out;
    require(pv::writeOutput(out, std::move(*record), invocation).ok(), "writing succeeds");
    output = out.text();
  }

  if (invocation.jsonOutput) {
    pv::Result<pv::JsonDocument> pristine = parseShaped(document, defaultShape);
    require(pristine.ok(), "the document reads again");
    checkJson(output, key, terminal, *pristine, invocation);
  } else {
    checkText(output, key, terminal);
  }
  return 0;
}
