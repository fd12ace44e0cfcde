/*
 * Makes up recordings of a length that the id itself states, such as gen-90m, and writes them out
 * as JSON. generatedMinutes reads the length from the id, and writeGeneratedRecord uses it as the
 * seed of a single Random that supplies outline, to-do items and transcript in turn. The order and
 * number of draws therefore decide the content: a draw added, removed or moved changes everything
 * drawn after it. The transcript is written turn by turn as it is drawn, so a long recording is
 * not collected in memory here.
 */
#include "generated.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "documents.h"

namespace pv::sandbox {

namespace {

constexpr long long minuteMs = 60'000;
constexpr long long outlineStepMs = 5 * minuteMs;
constexpr long long wordStepMs = 400;  // about 150 words a minute, as in conversation
// Fixed times rather than the clock's, so that a record reads the same whenever it is asked for.
constexpr std::string_view createdAt = "2026-01-01T08:00:00Z";
constexpr std::string_view updatedAt = "2026-01-01T09:00:00Z";

// splitmix64: its output depends on the seed alone, on every platform, which
// keeps generated records identical from run to run.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    // The state moves on by a constant and the mixing below works on a copy, so the mixing does
    // not feed back into the sequence. Additions and multiplications overflow on purpose; for
    // unsigned integers that wraps around and is well defined.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // A number from 0 to bound - 1. The bound must be greater than zero, since it is used as a
  // divisor.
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

// pick() chooses by position and by the number of entries, so adding, removing or reordering words
// changes the text of the generated records.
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

// The ids link to-do items to the assignee list, and the names appear in the transcript.
constexpr Speaker speakers[] = {
    {"s1", "Avery Cole"}, {"s2", "Blake Moreno"}, {"s3", "Casey Lindqvist"}};

std::string generatedId(int minutes) {
  return "gen-" + std::to_string(minutes) + "m";
}

const Word& pick(Random& random) {
  return vocabulary[random.below(static_cast<long long>(std::size(vocabulary)))];
}

std::string capitalized(std::string_view word) {
  std::string out(word);
  // Only a plain a to z is changed, by the 32 that separates the cases in ASCII. A word that
  // starts with any other byte, such as part of an accented letter, is left alone.
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 32);
  return out;
}

void member(JsonWriter& out, std::string_view key, std::string_view text) {
  out.key(key);
  out.string(text);
}

void member(JsonWriter& out, std::string_view key, long long number) {
  out.key(key);
  out.number(number);
}

// One speaker's turn from startMs to endMs: a sentence, its translation and the
// timing of each word. The random numbers drawn are the same with or without
// the words, so both forms of a record tell the same conversation.
void writeSegment(JsonWriter& out, Random& random, long long startMs, long long endMs,
                  const Speaker& speaker, bool words) {
  // One word for each full 400 ms: a turn of 5,000 ms gets 12 words. The last turn can be cut
  // shorter than a single step and still gets one word, so no segment is empty.
  long long count = std::max(1LL, (endMs - startMs) / wordStepMs);
  std::vector<std::pair<long long, std::string>> timed;
  timed.reserve(static_cast<std::size_t>(count));
  std::string content;
  std::string translated;
  for (long long i = 0; i < count; ++i) {
    const Word& word = pick(random);
    std::string shown = i == 0 ? capitalized(word.text) : std::string(word.text);
    // A turn of one word is both first and last, and gets the capital as well as the full stop.
    if (i + 1 == count) shown += '.';
    if (i > 0) {
      content += ' ';
      translated += ' ';
    }
    content += shown;
    translated += i == 0 ? capitalized(word.translation) : std::string(word.translation);
    // Each word starts up to 99 ms into its own 400 ms step, so the starts keep rising. The number
    // is drawn even when words are not wanted, which keeps later draws the same. The text is moved
    // away here, so this has to come after it was added to content.
    timed.emplace_back(startMs + i * wordStepMs + random.below(wordStepMs / 4), std::move(shown));
  }
  translated += '.';
  out.beginObject();
  member(out, "startMs", startMs);
  member(out, "speakerName", speaker.name);
  member(out, "content", content);
  member(out, "translatedContent", translated);
  // The flag decides only what is written; by this point all draws for the turn have been made.
  if (words) {
    out.key("words");
    out.beginArray();
    for (const auto& [start, text] : timed) {
      out.beginObject();
      member(out, "startMs", start);
      member(out, "speakerName", speaker.name);
      member(out, "text", text);
      out.endObject();
    }
    out.endArray();
  }
  out.endObject();
}

// Turns of 5 to 25 seconds; the speaker changes on about a third of them.
void writeTranscript(JsonWriter& out, Random& random, long long durationMs, bool words) {
  out.beginObject();
  out.key("segments");
  out.beginArray();
  std::size_t speaker = 0;
  for (long long start = 0; start < durationMs;) {
    // The last turn is cut off at the end of the recording. Each turn ends later than it starts,
    // so the loop always moves forward.
    long long end = std::min(durationMs, start + 5000 + random.below(20000));
    // Going one or two places on among three speakers never lands on the same one: from 0 it leads
    // to 1 or 2, from 2 to 0 or 1.
    if (random.below(3) == 0) speaker = (speaker + 1 + random.below(2)) % std::size(speakers);
    writeSegment(out, random, start, end, speakers[speaker], words);
    start = end;
  }
  out.endArray();
  out.endObject();
}

struct OutlineItem {
  long long start;
  std::string theme;
  std::string overview;
};

void writeOutline(JsonWriter& out, const std::vector<OutlineItem>& items) {
  out.beginArray();
  for (const OutlineItem& item : items) {
    out.beginObject();
    member(out, "start", item.start);
    member(out, "theme", item.theme);
    member(out, "overview", item.overview);
    out.endObject();
  }
  out.endArray();
}

// One outline item every five minutes, with its translation.
std::pair<std::vector<OutlineItem>, std::vector<OutlineItem>> outlines(Random& random,
                                                                       long long durationMs) {
  std::vector<OutlineItem> outline;
  std::vector<OutlineItem> translated;
  // A recording of 12 minutes gets items at 0, 300,000 and 600,000 ms, the last covering only the
  // two minutes left. Both lists are filled in the same pass from the same words, so they match
  // item by item.
  for (long long start = 0, topic = 1; start < durationMs; start += outlineStepMs, ++topic) {
    // Two statements keep the draws in a fixed order; as arguments of one call, they could be
    // evaluated in either order and the text could differ between compilers.
    const Word& first = pick(random);
    const Word& second = pick(random);
    std::string number = std::to_string(topic);
    outline.push_back(
        {start, "Topic " + number + ": " + capitalized(first.text),
         "Discussion of " + std::string(first.text) + " and " + std::string(second.text)});
    translated.push_back({start, "Tema " + number + ": " + capitalized(first.translation),
                          "Debate sobre " + std::string(first.translation) + " y " +
                              std::string(second.translation)});
  }
  return {std::move(outline), std::move(translated)};
}

struct TodoItem {
  std::string title;
  std::string translatedTitle;
  std::string description;
  std::string_view assigneeId;
  bool done;
};

// One to-do item per quarter hour begun, at most fifty; every third one done.
std::vector<TodoItem> todos(Random& random, int minutes) {
  std::vector<TodoItem> items;
  // 40 minutes give 3 items, and from 735 minutes on the limit of fifty applies.
  int count = std::min(50, minutes / 15 + 1);
  for (int i = 0; i < count; ++i) {
    const Word& word = pick(random);
    // Assignees take turns in the order of speakers. As there are three of them and every third
    // item is done, the finished items all belong to the last speaker.
    items.push_back({"Follow up on " + std::string(word.text),
                     "Seguimiento: " + std::string(word.translation),
                     "Follow up on the " + std::string(word.text) + " item from the meeting",
                     speakers[static_cast<std::size_t>(i) % std::size(speakers)].id, i % 3 == 2});
  }
  return items;
}

// Both forms come from the same items, so done and assigneeId agree at each position. The
// translated form has no description.
void writeTodos(JsonWriter& out, const std::vector<TodoItem>& items, bool translated) {
  out.beginArray();
  for (const TodoItem& item : items) {
    out.beginObject();
    member(out, "title", translated ? item.translatedTitle : item.title);
    out.key("done");
    out.boolean(item.done);
    member(out, "assigneeId", item.assigneeId);
    if (!translated) member(out, "description", item.description);
    out.endObject();
  }
  out.endArray();
}

void writeAssignees(JsonWriter& out) {
  out.beginArray();
  for (const Speaker& speaker : speakers) {
    out.beginObject();
    member(out, "assigneeId", speaker.id);
    member(out, "name", speaker.name);
    out.endObject();
  }
  out.endArray();
}

}  // namespace

std::optional<int> generatedMinutes(std::string_view recordingId) {
  if (!recordingId.starts_with("gen-") || !recordingId.ends_with("m")) return std::nullopt;
  // The 5 is the length of "gen-" and "m" together. The shortest id that passes the test above is
  // "gen-m", so the subtraction cannot go below zero.
  std::string_view digits = recordingId.substr(4, recordingId.size() - 5);
  // Refusing a leading zero rules out a length of 0 and a second spelling such as gen-090m, so the
  // id asked for is the one that generatedId writes into the record.
  if (digits.empty() || digits[0] == '0') return std::nullopt;
  int minutes = 0;
  auto [end, code] = std::from_chars(digits.data(), digits.data() + digits.size(), minutes);
  // A number too large for int fails through code, and text after the digits, as in gen-9xm,
  // through end.
  if (code != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (minutes > maxGeneratedMinutes) return std::nullopt;
  return minutes;
}

// Also writes the progress inside the full record, so the two cannot disagree.
void writeGeneratedProgress(JsonWriter& out, int minutes) {
  RawJson progress = completedProgress(generatedId(minutes));
  progress.set("updatedAt", RawJson::string(updatedAt));
  out.value(progress);
}

void writeGeneratedRecord(JsonWriter& out, int minutes, bool words) {
  Random random(static_cast<std::uint64_t>(minutes));
  long long durationMs = minutes * minuteMs;
  // Outline and to-do items are drawn before anything is written, and the transcript is drawn
  // last, while it is being written. Nothing written in between draws a number, so the members
  // there can be rearranged without changing the conversation.
  auto [outline, translatedOutline] = outlines(random, durationMs);
  std::vector<TodoItem> todo = todos(random, minutes);
  std::string length = std::to_string(minutes) + " minutes";
  out.beginObject();
  member(out, "recordingId", generatedId(minutes));
  member(out, "title", "Generated recording, " + length);
  member(out, "status", "completed");
  member(out, "sourceType", "direct");
  member(out, "originalFilename", "generated-" + std::to_string(minutes) + "m.m4a");
  member(out, "createdAt", createdAt);
  member(out, "updatedAt", updatedAt);
  member(out, "durationMs", durationMs);
  member(out, "transcriptLanguage", "en");
  out.key("progress");
  writeGeneratedProgress(out, minutes);
  out.key("result");
  out.beginObject();
  member(out, "summary", "A generated conversation of " + length + " between three speakers.");
  member(
      out, "translatedSummary",
      "Una conversación generada de " + std::to_string(minutes) + " minutos entre tres personas.");
  out.key("outline");
  writeOutline(out, outline);
  out.key("translatedOutline");
  writeOutline(out, translatedOutline);
  out.endObject();
  member(out, "todoRevision", 1);
  out.key("todoAssignees");
  writeAssignees(out);
  out.key("todo");
  // The items were drawn once above and are written twice; drawing again for the translation would
  // give other items and shift the transcript.
  writeTodos(out, todo, false);
  out.key("translatedTodo");
  writeTodos(out, todo, true);
  out.key("transcript");
  // The only place where words has an effect; the rest of the record is the same with or without
  // them.
  writeTranscript(out, random, durationMs, words);
  out.endObject();
}

}  // namespace pv::sandbox
