// Measures the text views, the redaction and the outputs over a
// transcript-like detail record of a few megabytes.
#include <benchmark/benchmark.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/io.h"
#include "json/document.h"
#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"
#include "memory/text_buffer.h"
#include "output/detail_sections.h"
#include "output/redact.h"
#include "output/secret_replacer.h"
#include "output/write_output.h"
#include "output/written_form.h"

namespace pv {
namespace {

constexpr int segmentCount = 8000;
constexpr int wordsPerSegment = 12;
constexpr const char* words[] = {"the",   "release",  "date",   "was",    "agreed",  "after",
                                 "we",    "reviewed", "budget", "and",    "every",   "open",
                                 "issue", "with",     "legal",  "review", "pending", "today"};

void appendWord(std::string& text, int ms, int index) {
  text += R"({"startMs":)" + std::to_string(ms) + R"(,"speakerName":"Speaker )" +
          std::to_string(index % 3) + R"(","text":")" + words[index % std::size(words)] + R"("})";
}

void appendSegment(std::string& text, int index) {
  int startMs = index * 4000;
  std::string segmentWords;
  std::string content;
  for (int w = 0; w < wordsPerSegment; ++w) {
    if (w > 0) segmentWords += ',';
    appendWord(segmentWords, startMs + w * 300, index + w);
    if (w > 0) content += ' ';
    content += words[(index + w) % std::size(words)];
  }
  text += R"({"startMs":)" + std::to_string(startMs) + R"(,"speakerName":"Speaker )" +
          std::to_string(index % 3) + R"(","content":")" + content +
          R"(.","translatedContent":"Traducido: )" + content + R"(.","words":[)" + segmentWords +
          "]}";
}

// The detail record as the service sends it, compact; the words need no
// escapes.
std::string detailRecordText() {
  std::string text = R"({"recordingId":"rec-bench","title":"Quarterly planning","result":null,)"
                     R"("progress":{},"transcript":{"segments":[)";
  for (int i = 0; i < segmentCount; ++i) {
    if (i > 0) text += ',';
    appendSegment(text, i);
  }
  return text + "]}}";
}

// The text of the record, made once: each benchmark decodes the documents it
// needs from it, as the client decodes a response, so that objects with the
// same keys share one key list.
const std::string& recordText() {
  static const std::string text = detailRecordText();
  return text;
}

// The record decoded from its text; an error stops the benchmark.
std::optional<JsonDocument> decodedRecord(benchmark::State& state) {
  Result<JsonDocument> decoded = parseJson(recordText());
  if (!decoded || !decoded->root().isObject()) {
    state.SkipWithError("the record did not decode");
    return std::nullopt;
  }
  return std::move(decoded).value();
}

std::string transcriptText() {
  Result<JsonDocument> decoded = parseJson(recordText());
  if (!decoded) return "";
  JsonDocument& data = *decoded;
  TextBuffer out;
  writeSection(out, DetailSection::transcript, detailSection(data, DetailSection::transcript),
               data);
  return out.text();
}

// Discards what is written, so the driver's own work is what is measured.
class NullWriter final : public Writer {
 public:
  Status writePieces(std::span<const std::string_view> pieces) override {
    benchmark::DoNotOptimize(pieces.data());
    return {};
  }
};

// Times the transcript's text view. The view reads the segments once,
// giving back their memory as it goes, so each round views a record of its
// own, decoded while the timer is paused: neither decoding it, nor finding
// the section in it, nor letting the last round's record go is timed.
void BM_TranscriptView(benchmark::State& state) {
  std::size_t bytes = 0;
  std::optional<JsonDocument> data;
  for (auto _ : state) {
    state.PauseTiming();
    data = decodedRecord(state);
    JsonValue transcript = data ? detailSection(*data, DetailSection::transcript) : JsonValue();
    state.ResumeTiming();
    if (!data) break;
    TextBuffer out;
    writeSection(out, DetailSection::transcript, transcript, *data);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_TranscriptView)->Unit(benchmark::kMillisecond);

// Text redaction with a key that never occurs (the usual case) and with one
// whose first byte is a common letter, so that many candidate positions are
// tested, and one that occurs on every line.
void BM_TextRedaction(benchmark::State& state, const char* key) {
  static const std::string text = transcriptText();
  SecretReplacer replacer = secretReplacer(key, WrittenForm::AsItIs);
  for (auto _ : state) {
    std::optional<std::string> redacted = replacer.replaceIfChanged(text);
    benchmark::DoNotOptimize(redacted);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_TextRedaction, absent_key, "pvk_live 8Hq2xZ")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextRedaction, common_first_byte, "e secret")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextRedaction, frequent_key, "Speaker")->Unit(benchmark::kMillisecond);

// A 100 KB key over 4 MB of text that echoes it, in each of its three forms,
// with the last byte changed: every 16th byte begins a partial match tens of
// kilobytes long, so comparing the whole key at each byte that could begin it
// would take time in proportion to the text times the key. The path form's
// escapes are in lower case, as some servers write them. `pieces` searches
// the text as the chunks of a TextBuffer, as the text output does, rather
// than as one string.
void BM_EchoedLongKey(benchmark::State& state, bool pieces) {
  const std::string unit = "pvk_live 8Hq2xZ/";
  std::string key;
  for (std::size_t i = 0; i < 100 * 1024 / unit.size(); ++i) key += unit;
  auto escaped = [&](std::string_view space, std::string_view slash) {
    std::string out;
    for (char c : key) {
      if (c == ' ') {
        out += space;
      } else if (c == '/') {
        out += slash;
      } else {
        out += c;
      }
    }
    return out;
  };
  std::string nearMisses[] = {key, escaped("+", "%2F"), escaped("%20", "%2f")};
  for (std::string& nearMiss : nearMisses) nearMiss.back() = '0';
  std::string text;
  for (std::size_t i = 0; text.size() < 4 * 1024 * 1024; ++i) text += nearMisses[i % 3];
  TextBuffer chunked;
  chunked.append(text);
  SecretReplacer replacer = secretReplacer(key, WrittenForm::AsItIs);
  for (auto _ : state) {
    bool changed = pieces ? replacer.replaceIfChanged(chunked).has_value()
                          : replacer.replaceIfChanged(text).has_value();
    benchmark::DoNotOptimize(changed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_EchoedLongKey, whole, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EchoedLongKey, pieces, true)->Unit(benchmark::kMillisecond);

// Writes the record as the JSON output does, through a pipe; `redaction`
// applies the redaction filter while writing, as the output always does,
// and leaving it out measures the writer alone, so that the difference
// between the two is what redacting costs. The key never occurs, so the
// output is the same either way. Times writing into a new output, the
// output's own memory included; the writer consumes the record as it goes,
// so each round writes a record of its own, decoded while the timer is
// paused: the decoding is not timed.
void writeRecordJson(benchmark::State& state, bool redaction) {
  const SecretReplacer replacer = secretReplacer("pvk_live 8Hq2xZ", WrittenForm::JsonString);
  std::size_t written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<JsonDocument> data = decodedRecord(state);
    state.ResumeTiming();
    if (!data) break;
    JsonRedaction filter(replacer, WrittenForm::JsonString);
    TextBuffer out;
    appendJsonDocument(out, std::move(*data), JsonEscaping::Standard,
                       redaction ? &filter : nullptr);
    written = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * written));
}

void BM_JsonRedaction(benchmark::State& state) {
  writeRecordJson(state, true);
}
BENCHMARK(BM_JsonRedaction)->Unit(benchmark::kMillisecond);

void BM_JsonWriteWithoutRedaction(benchmark::State& state) {
  writeRecordJson(state, false);
}
BENCHMARK(BM_JsonWriteWithoutRedaction)->Unit(benchmark::kMillisecond);

// Times the whole text output of the record, which writeOutput consumes: each
// round hands it a record of its own, decoded while the timer is paused, so
// the decoding is not timed.
void BM_DetailTextOutput(benchmark::State& state) {
  Invocation invocation;
  invocation.command = Command::detail;
  invocation.apiKey = "pvk_live 8Hq2xZ";
  NullWriter out;
  static const std::size_t bytes = transcriptText().size();
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<JsonDocument> data = decodedRecord(state);
    state.ResumeTiming();
    if (!data) break;
    Status status = writeOutput(out, std::move(*data), invocation);
    benchmark::DoNotOptimize(status.ok());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_DetailTextOutput)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pv

BENCHMARK_MAIN();
