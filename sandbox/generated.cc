#include "generated.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

namespace pv::sandbox {

namespace {

constexpr long long minuteMs = 60'000;
constexpr long long outlineStepMs = 5 * minuteMs;
constexpr long long wordStepMs = 400;  // about 150 words a minute, as in conversation
constexpr std::string_view createdAt = "2026-01-01T08:00:00Z";
constexpr std::string_view updatedAt = "2026-01-01T09:00:00Z";

// splitmix64: its output depends on the seed alone, on every platform, which
// keeps generated records identical from run to run.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  long long below(long long bound) {
    return static_cast<long long>(next() % static_cast<std::uint64_t>(bound));
  }

 private:
  std::uint64_t state_;
};

struct Word {
  std::string_view text;
  std::string_view translation;
};

constexpr Word vocabulary[] = {
    {"we", "nosotros"},
    {"should", "deberíamos"},
    {"review", "revisar"},
    {"the", "el"},
    {"budget", "presupuesto"},
    {"release", "lanzamiento"},
    {"plan", "plan"},
    {"team", "equipo"},
    {"customers", "clientes"},
    {"next", "próxima"},
    {"week", "semana"},
    {"report", "informe"},
    {"numbers", "cifras"},
    {"look", "parecen"},
    {"good", "buenas"},
    {"risk", "riesgo"},
    {"schedule", "calendario"},
    {"agree", "acordar"},
    {"design", "diseño"},
    {"testing", "pruebas"},
    {"launch", "lanzar"},
    {"update", "actualizar"},
    {"feedback", "comentarios"},
    {"priority", "prioridad"},
    {"meeting", "reunión"},
    {"decision", "decisión"},
    {"later", "después"},
    {"today", "hoy"},
    {"quickly", "rápido"},
    {"carefully", "con cuidado"},
    {"maybe", "quizás"},
    {"really", "realmente"},
};

struct Speaker {
  std::string_view id;
  std::string_view name;
};

constexpr Speaker speakers[] = {
    {"s1", "Avery Cole"}, {"s2", "Blake Moreno"}, {"s3", "Casey Lindqvist"}};

JsonValue text(std::string_view value) {
  return JsonValue::string(std::string(value));
}
JsonValue number(long long value) {
  return JsonValue::number(std::to_string(value));
}
JsonValue object(JsonObject::Members members) {
  return JsonValue::object(JsonObject::fromMembers(std::move(members)));
}

std::string generatedId(int minutes) {
  return "gen-" + std::to_string(minutes) + "m";
}

const Word& pick(Random& random) {
  return vocabulary[random.below(static_cast<long long>(std::size(vocabulary)))];
}

std::string capitalized(std::string_view word) {
  std::string out(word);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 32);
  return out;
}

// One speaker's turn from startMs to endMs: a sentence, its translation and the
// timing of each word.
JsonValue segment(Random& random, long long startMs, long long endMs, const Speaker& speaker) {
  long long count = std::max(1LL, (endMs - startMs) / wordStepMs);
  JsonArray words;
  words.reserve(static_cast<std::size_t>(count));
  std::string content;
  std::string translated;
  for (long long i = 0; i < count; ++i) {
    const Word& word = pick(random);
    std::string shown = i == 0 ? capitalized(word.text) : std::string(word.text);
    if (i + 1 == count) shown += '.';
    if (i > 0) {
      content += ' ';
      translated += ' ';
    }
    content += shown;
    translated += i == 0 ? capitalized(word.translation) : std::string(word.translation);
    long long wordStart = startMs + i * wordStepMs + random.below(wordStepMs / 4);
    words.push_back(object({{"speakerName", text(speaker.name)},
                            {"startMs", number(wordStart)},
                            {"text", text(shown)}}));
  }
  translated += '.';
  return object({{"content", text(content)},
                 {"speakerName", text(speaker.name)},
                 {"startMs", number(startMs)},
                 {"translatedContent", text(translated)},
                 {"words", JsonValue::array(std::move(words))}});
}

// Turns of 5 to 25 seconds; the speaker changes on about a third of them.
JsonValue transcript(Random& random, long long durationMs) {
  JsonArray segments;
  std::size_t speaker = 0;
  for (long long start = 0; start < durationMs;) {
    long long end = std::min(durationMs, start + 5000 + random.below(20000));
    if (random.below(3) == 0) speaker = (speaker + 1 + random.below(2)) % std::size(speakers);
    segments.push_back(segment(random, start, end, speakers[speaker]));
    start = end;
  }
  return object({{"segments", JsonValue::array(std::move(segments))}});
}

// One outline item every five minutes, with its translation.
std::pair<JsonValue, JsonValue> outlines(Random& random, long long durationMs) {
  JsonArray outline;
  JsonArray translated;
  for (long long start = 0, topic = 1; start < durationMs; start += outlineStepMs, ++topic) {
    const Word& first = pick(random);
    const Word& second = pick(random);
    std::string number = std::to_string(topic);
    outline.push_back(object(
        {{"overview",
          text("Discussion of " + std::string(first.text) + " and " + std::string(second.text))},
         {"start", JsonValue::number(std::to_string(start))},
         {"theme", text("Topic " + number + ": " + capitalized(first.text))}}));
    translated.push_back(
        object({{"overview", text("Debate sobre " + std::string(first.translation) + " y " +
                                  std::string(second.translation))},
                {"start", JsonValue::number(std::to_string(start))},
                {"theme", text("Tema " + number + ": " + capitalized(first.translation))}}));
  }
  return {JsonValue::array(std::move(outline)), JsonValue::array(std::move(translated))};
}

JsonValue assignees() {
  JsonArray list;
  for (const Speaker& speaker : speakers) {
    list.push_back(object({{"assigneeId", text(speaker.id)}, {"name", text(speaker.name)}}));
  }
  return JsonValue::array(std::move(list));
}

// One to-do item per quarter hour begun, at most fifty; every third one done.
std::pair<JsonValue, JsonValue> todos(Random& random, int minutes) {
  JsonArray todo;
  JsonArray translated;
  int count = std::min(50, minutes / 15 + 1);
  for (int i = 0; i < count; ++i) {
    const Word& word = pick(random);
    JsonValue done = JsonValue::boolean(i % 3 == 2);
    JsonValue assignee = text(speakers[static_cast<std::size_t>(i) % std::size(speakers)].id);
    todo.push_back(object({{"assigneeId", assignee},
                           {"description", text("Follow up on the " + std::string(word.text) +
                                                " item from the meeting")},
                           {"done", done},
                           {"title", text("Follow up on " + std::string(word.text))}}));
    translated.push_back(
        object({{"assigneeId", assignee},
                {"done", done},
                {"title", text("Seguimiento: " + std::string(word.translation))}}));
  }
  return {JsonValue::array(std::move(todo)), JsonValue::array(std::move(translated))};
}

}  // namespace

std::optional<int> generatedMinutes(std::string_view recordingId) {
  if (!recordingId.starts_with("gen-") || !recordingId.ends_with("m")) return std::nullopt;
  std::string_view digits = recordingId.substr(4, recordingId.size() - 5);
  if (digits.empty() || digits[0] == '0') return std::nullopt;
  int minutes = 0;
  auto [end, code] = std::from_chars(digits.data(), digits.data() + digits.size(), minutes);
  if (code != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (minutes > maxGeneratedMinutes) return std::nullopt;
  return minutes;
}

JsonValue generatedProgress(int minutes) {
  return object({{"automaticAttempt", number(1)},
                 {"estimatedRemainingSeconds", number(0)},
                 {"overallProgress", number(100)},
                 {"recordingId", text(generatedId(minutes))},
                 {"recordingStatus", text("completed")},
                 {"retryable", JsonValue::boolean(false)},
                 {"stage", text("done")},
                 {"stageDisplayName", text("Done")},
                 {"stageProgress", number(100)},
                 {"state", text("completed")},
                 {"status", text("success")},
                 {"updatedAt", text(updatedAt)}});
}

JsonValue generatedRecord(int minutes) {
  Random random(static_cast<std::uint64_t>(minutes));
  long long durationMs = minutes * minuteMs;
  auto [outline, translatedOutline] = outlines(random, durationMs);
  auto [todo, translatedTodo] = todos(random, minutes);
  std::string length = std::to_string(minutes) + " minutes";
  return object({{"createdAt", text(createdAt)},
                 {"durationMs", number(durationMs)},
                 {"originalFilename", text("generated-" + std::to_string(minutes) + "m.m4a")},
                 {"progress", generatedProgress(minutes)},
                 {"recordingId", text(generatedId(minutes))},
                 {"result", object({{"outline", outline},
                                    {"summary", text("A generated conversation of " + length +
                                                     " between three speakers.")},
                                    {"translatedOutline", translatedOutline},
                                    {"translatedSummary", text("Una conversación generada de " +
                                                               std::to_string(minutes) +
                                                               " minutos entre tres personas.")}})},
                 {"sourceType", text("direct")},
                 {"status", text("completed")},
                 {"title", text("Generated recording, " + length)},
                 {"todo", todo},
                 {"todoAssignees", assignees()},
                 {"todoRevision", number(1)},
                 {"transcript", transcript(random, durationMs)},
                 {"transcriptLanguage", text("en")},
                 {"translatedTodo", translatedTodo},
                 {"updatedAt", text(updatedAt)}});
}

}  // namespace pv::sandbox
