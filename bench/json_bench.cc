// Measures the JSON reader and document writer on a transcript-like response
// of a few megabytes: many small word objects, as word timings produce.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/io.h"
#include "json/document.h"
#include "json/reader.h"
#include "json/writer.h"
#include "memory/text_buffer.h"

namespace pv {
namespace {

// With 16 words each, the 4000 segments hold 64,000 word objects.
constexpr int segmentCount = 4000;
constexpr int wordsPerSegment = 16;
// Picked modulo std::size, so entries can be added freely. The last one ends in a two-byte UTF-8
// character, which keeps the transcript from being pure ASCII.
constexpr const char* words[] = {"the",   "release",  "date",   "was",    "agreed",  "after",
                                 "we",    "reviewed", "budget", "and",    "every",   "open",
                                 "issue", "with",     "legal",  "review", "pending", "caf\xc3\xa9"};
constexpr const char* speakers[] = {"Dana", "Rui", "Mette Lindqvist"};

// A compact response body, as the service sends it.
std::string transcriptDocument() {
  std::string text = R"({"code":"OK","data":{"recordingId":"r1","progress":{"state":"done"},)";
  text += R"("result":{"transcript":[)";
  // Runs on across segments, so a segment starts at the time its predecessor's last word has.
  int ms = 0;
  for (int segment = 0; segment < segmentCount; ++segment) {
    if (segment > 0) text += ',';
    const char* speaker = speakers[segment % std::size(speakers)];
    text += R"({"startMs":)" + std::to_string(ms) + R"(,"speakerName":")" + speaker;
    text += R"(","confidence":0.93,"words":[)";
    for (int word = 0; word < wordsPerSegment; ++word) {
      if (word > 0) text += ',';
      // Evaluated as (word * 7) % 90, so steps vary from 180 to 264 ms: word 12 adds 180 + 84,
      // word 13 adds 180 + 1. A segment adds 3450 ms, and the total of 13.8 million fits an int.
      ms += 180 + word * 7 % 90;
      text += R"({"startMs":)" + std::to_string(ms) + R"(,"speakerName":")" + speaker +
              R"(","text":")" + words[(segment + word) % std::size(words)] + R"("})";
    }
    text += "]}";
  }
  // Closes the transcript array, then result, data and the outer object.
  text += "]}}}";
  return text;
}

// Long running text with escapes and non-ASCII letters, as summaries have.
std::string longTextDocument() {
  // Doubled backslashes leave JSON escapes in the text for the reader to decode, while the \x
  // bytes are raw UTF-8.
  std::string paragraph =
      "The team agreed on the release date after a long review of the budget \\u2013 "
      "see \\\"Plan B\\\" \\/ appendix.\\nNext: d\xc3\xa9j\xc3\xa0 vu, na\xc3\xafve "
      "co\xc3\xb6peration, \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e. ";
  std::string text = R"({"summaries":[)";
  for (int item = 0; item < 2000; ++item) {
    if (item > 0) text += ',';
    text += '"';
    for (int repeat = 0; repeat < 10; ++repeat) text += paragraph;
    text += '"';
  }
  return text + "]}";
}

// Times decoding the whole text into a document, and letting the document go.
void readDocument(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    ViewSource source(text);
    JsonReader reader(source);
    Result<std::optional<JsonDocument>> document = reader.next();
    if (!document || !document->has_value()) state.SkipWithError("document did not decode");
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_ReadTranscript(benchmark::State& state) {
  readDocument(state, transcriptDocument());
}
BENCHMARK(BM_ReadTranscript)->Unit(benchmark::kMillisecond);

void BM_ReadLongText(benchmark::State& state) {
  readDocument(state, longTextDocument());
}
BENCHMARK(BM_ReadLongText)->Unit(benchmark::kMillisecond);

// Times writing the document of `text` into a new output, the output's own
// memory included; the writer consumes the document as it goes, so each
// round writes a document of its own, decoded from the text while the timer
// is paused: the decoding is not timed.
void writeDocument(benchmark::State& state, const std::string& text) {
  std::size_t written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Result<JsonDocument> document = parseJson(text);
    state.ResumeTiming();
    if (!document) {
      state.SkipWithError("document did not decode");
      break;
    }
    TextBuffer out;
    appendJsonDocument(out, std::move(document).value());
    written = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(written));
}

void BM_WriteTranscript(benchmark::State& state) {
  writeDocument(state, transcriptDocument());
}
BENCHMARK(BM_WriteTranscript)->Unit(benchmark::kMillisecond);

void BM_WriteLongText(benchmark::State& state) {
  writeDocument(state, longTextDocument());
}
BENCHMARK(BM_WriteLongText)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pv

// Defines main, so it must stand outside the namespaces.
BENCHMARK_MAIN();
