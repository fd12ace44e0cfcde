// The output driver over arbitrary decoded documents, in text mode for every
// command and section and in JSON mode. The first byte picks the mode; the
// API key runs to the first line feed; the rest is the JSON data object.
#include <string>
#include <vector>

#include "core/invocation.h"
#include "core/io.h"
#include "fuzz_support.h"
#include "json/reader.h"
#include "output/detail_sections.h"
#include "output/write_output.h"
#include "url/escape.h"

namespace pv::fuzz {
namespace {

constexpr std::string_view marker = "[REDACTED]";
constexpr std::string_view fallbackKey = "k3y s/\xc3\xa9";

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

// A form of the key that shares no byte with the marker cannot be made up of
// marker bytes and left-over text, so none may remain after replacement.
bool checkable(std::string_view form) {
  return !form.empty() && form.find_first_of(marker) == std::string_view::npos;
}

std::vector<std::string> checkableForms(const std::string& key) {
  std::vector<std::string> forms;
  for (std::string form : {key, escapeForm(key), escapePathSegment(key)}) {
    if (checkable(form)) forms.push_back(form);
  }
  return forms;
}

void checkNoKey(std::string_view text, const std::vector<std::string>& forms) {
  for (const std::string& form : forms) {
    require(text.find(form) == std::string_view::npos, "no form of the key in the output");
  }
}

void checkJsonOutput(const std::string& output, const std::string& key,
                     const std::vector<std::string>& forms) {
  Result<JsonValue> document = parseJson(output);
  require(document.ok(), "JSON output reads back");
  // The writer turns bytes of invalid UTF-8 into U+FFFD, which could make up
  // a key that holds that character; such keys are left out.
  if (!isValidUtf8(key) || key.find("\xef\xbf\xbd") != std::string::npos) return;
  forEachText(*document, [&](std::string_view text) { checkNoKey(text, forms); });
}

bool isBlankAscii(std::string_view text) {
  return text.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos;
}

}  // namespace
}  // namespace pv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pv::fuzz;
  if (size == 0) return 0;
  std::string_view rest = asText(data + 1, size - 1);
  std::size_t newline = rest.find('\n');
  if (newline == std::string_view::npos) return 0;
  std::string key(rest.substr(0, newline));
  if (isBlankAscii(key)) key = std::string(fallbackKey);
  pv::Result<pv::JsonValue> value = pv::parseJson(rest.substr(newline + 1));
  if (!value.ok() || !value->isObject()) return 0;

  const pv::Invocation invocation = invocationFor(data[0], key);
  pv::StringWriter out;
  pv::Status written = pv::writeOutput(out, std::move(value->asObject()), invocation);
  require(written.ok(), "writing to memory succeeds");

  const std::vector<std::string> forms = checkableForms(key);
  if (invocation.jsonOutput) {
    checkJsonOutput(out.text(), key, forms);
  } else {
    checkNoKey(out.text(), forms);
  }
  return 0;
}
