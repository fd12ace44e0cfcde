// Measures the text views and the redaction over a transcript-like detail
// record of a few megabytes.
#include <benchmark/benchmark.h>

#include <span>
#include <string>
#include <string_view>

#include "core/io.h"
#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"
#include "output/detail_sections.h"
#include "output/redact.h"
#include "output/secret_replacer.h"
#include "output/write_output.h"

namespace pv {
namespace {

constexpr int segmentCount = 8000;
constexpr int wordsPerSegment = 12;
constexpr const char* words[] = {"the",   "release",  "date",   "was",    "agreed",  "after",
                                 "we",    "reviewed", "budget", "and",    "every",   "open",
                                 "issue", "with",     "legal",  "review", "pending", "today"};

JsonValue word(int ms, int index) {
  JsonObject object;
  object.set("startMs", JsonValue::number(std::to_string(ms)));
  object.set("speakerName", JsonValue::string("Speaker " + std::to_string(index % 3)));
  object.set("text", JsonValue::string(words[index % std::size(words)]));
  return JsonValue::object(std::move(object));
}

JsonValue segment(int index) {
  int startMs = index * 4000;
  JsonArray segmentWords;
  std::string content;
  for (int w = 0; w < wordsPerSegment; ++w) {
    segmentWords.push_back(word(startMs + w * 300, index + w));
    if (w > 0) content += ' ';
    content += words[(index + w) % std::size(words)];
  }
  JsonObject object;
  object.set("startMs", JsonValue::number(std::to_string(startMs)));
  object.set("speakerName", JsonValue::string("Speaker " + std::to_string(index % 3)));
  object.set("content", JsonValue::string(content + "."));
  object.set("translatedContent", JsonValue::string("Traducido: " + content + "."));
  object.set("words", JsonValue::array(std::move(segmentWords)));
  return JsonValue::object(std::move(object));
}

JsonObject builtRecord() {
  JsonArray segments;
  segments.reserve(segmentCount);
  for (int i = 0; i < segmentCount; ++i) segments.push_back(segment(i));
  JsonObject transcript;
  transcript.set("segments", JsonValue::array(std::move(segments)));
  JsonObject data;
  data.set("recordingId", JsonValue::string("rec-bench"));
  data.set("title", JsonValue::string("Quarterly planning"));
  data.set("result", JsonValue());
  data.set("progress", JsonValue::object(JsonObject()));
  data.set("transcript", JsonValue::object(std::move(transcript)));
  return data;
}

// The record as the client holds one: decoded from its JSON text, as a
// response is, so that objects with the same keys share one key list.
JsonObject detailRecord() {
  ChunkedText text;
  appendJsonDocument(text, JsonValue::object(builtRecord()));
  Result<JsonValue> decoded = parseJson(text.text());
  return decoded && decoded->isObject() ? std::move(decoded->asObject()) : JsonObject();
}

// The record the views read; they are given shares of it, which they leave
// whole.
JsonObject& sharedRecord() {
  static JsonObject record = detailRecord();
  return record;
}

std::string transcriptText() {
  TextBuffer out;
  writeSection(out, DetailSection::transcript, sharedRecord().find("transcript")->share());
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

void BM_TranscriptView(benchmark::State& state) {
  JsonValue& transcript = *sharedRecord().find("transcript");
  std::size_t bytes = 0;
  for (auto _ : state) {
    TextBuffer out;
    writeSection(out, DetailSection::transcript, transcript.share());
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
  SecretReplacer replacer = secretReplacer(key);
  for (auto _ : state) {
    std::string redacted = replacer.replace(text);
    benchmark::DoNotOptimize(redacted.data());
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
// the text as the chunks of a ChunkedText, as the text output does, rather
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
  ChunkedText chunked;
  chunked.append(text);
  SecretReplacer replacer = secretReplacer(key);
  for (auto _ : state) {
    bool changed = pieces ? replacer.replaceIfChanged(chunked).has_value()
                          : replacer.replaceIfChanged(text).has_value();
    benchmark::DoNotOptimize(changed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_EchoedLongKey, whole, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EchoedLongKey, pieces, true)->Unit(benchmark::kMillisecond);

void BM_JsonRedaction(benchmark::State& state) {
  JsonValue document = JsonValue::object(detailRecord());
  ChunkedText serialised;
  appendJsonDocument(serialised, document.share());
  // A key that never occurs leaves the document as it was, so every
  // iteration does the same work.
  SecretReplacer replacer = secretReplacer("pvk_live 8Hq2xZ");
  for (auto _ : state) {
    document = redact(std::move(document), replacer);
    benchmark::DoNotOptimize(document.ifObject());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * serialised.size()));
}
BENCHMARK(BM_JsonRedaction)->Unit(benchmark::kMillisecond);

// An object whose members are those of `record`, shared: handing it to
// writeOutput, which consumes it, copies nothing of the record.
JsonObject sharingMembersOf(JsonObject& record) {
  JsonObject::Members members;
  for (JsonObject::Entry<JsonValue> member : record) {
    members.push_back({std::string(member.key), member.value.share()});
  }
  return JsonObject::fromMembers(std::move(members));
}

void BM_DetailTextOutput(benchmark::State& state) {
  JsonObject data = detailRecord();
  Invocation invocation;
  invocation.command = Command::detail;
  invocation.apiKey = "pvk_live 8Hq2xZ";
  NullWriter out;
  static const std::size_t bytes = transcriptText().size();
  for (auto _ : state) {
    Status status = writeOutput(out, sharingMembersOf(data), invocation);
    benchmark::DoNotOptimize(status.ok());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_DetailTextOutput)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pv

BENCHMARK_MAIN();
