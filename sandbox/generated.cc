/*
 * Turns a recording id into a synthetic record and writes it piece by piece to a JsonWriter. The
 * id is parsed into a size and, for shaped records, a shape; these seed one Random, which is
 * passed by reference through the writers. Words, turn lengths and key order come from that single
 * stream, so adding, removing or reordering a draw changes what is drawn after it. Conversations
 * draw the outline, then the to-dos, then the transcript. Shaped records either reuse the
 * conversation writer, with a length worked out from the byte count, or write a small common head
 * followed by one bulky member.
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
constexpr std::string_view createdAt = "2026-01-01T08:00:00Z";
constexpr std::string_view updatedAt = "2026-01-01T09:00:00Z";

// splitmix64: its output depends on the seed alone, on every platform, which
// keeps generated records identical from run to run.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    // Unsigned arithmetic wraps by definition, so the additions and multiplications here give the
    // same bits everywhere.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Takes the remainder of one draw, giving a value from 0 to bound - 1. The bound must be
  // positive: zero would divide by zero, and a negative one would turn into a huge unsigned
  // number.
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

// The table's length is the bound used by pick, so adding or removing an entry changes the words
// of every generated record. The English words are plain ASCII, which lets sentence count bytes
// and letters alike.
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

std::string generatedId(int minutes) {
  return "gen-" + std::to_string(minutes) + "m";
}

// Uses up exactly one draw. The reference points into the constant table, so it stays valid after
// the call.
const Word& pick(Random& random) {
  return vocabulary[random.below(static_cast<long long>(std::size(vocabulary)))];
}

std::string capitalized(std::string_view word) {
  std::string out(word);
  // Only an ASCII first letter changes, by the fixed distance of 32 between the cases: 'w' is 119
  // and becomes 87, 'W'. Accented letters further on are several bytes long and pass through
  // untouched.
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 32);
  return out;
}

void member(JsonWriter& out, std::string_view key, std::string_view text) {
  out.key(key);
  out.string(text);
}

// A bool would convert to this overload and come out as 0 or 1, which is why writeTodos calls
// boolean() itself for "done".
void member(JsonWriter& out, std::string_view key, long long number) {
  out.key(key);
  out.number(number);
}

// One speaker's turn from startMs to endMs: a sentence, its translation and the
// timing of each word. The random numbers drawn are the same with or without
// the words, so both forms of a record tell the same conversation.
void writeSegment(JsonWriter& out, Random& random, long long startMs, long long endMs,
                  const Speaker& speaker, bool words) {
  // One word for each full 400 ms, so a turn of 5000 ms gets 12. The lower limit of one matters
  // for the last turn of a transcript, which may be cut to less than 400 ms and would otherwise
  // have no content.
  long long count = std::max(1LL, (endMs - startMs) / wordStepMs);
  std::vector<std::pair<long long, std::string>> timed;
  timed.reserve(static_cast<std::size_t>(count));
  std::string content;
  std::string translated;
  for (long long i = 0; i < count; ++i) {
    const Word& word = pick(random);
    std::string shown = i == 0 ? capitalized(word.text) : std::string(word.text);
    // The full stop belongs to the last word's own text, so joining the timed words with spaces
    // gives exactly the content.
    if (i + 1 == count) shown += '.';
    if (i > 0) {
      content += ' ';
      translated += ' ';
    }
    content += shown;
    translated += i == 0 ? capitalized(word.translation) : std::string(word.translation);
    // Word i starts 0 to 99 ms after its 400 ms slot begins, so starts rise strictly within a
    // turn. The draw happens even when the words will not be written, and shown is moved from
    // here, so it has to be added to content first.
    timed.emplace_back(startMs + i * wordStepMs + random.below(wordStepMs / 4), std::move(shown));
  }
  translated += '.';
  out.beginObject();
  member(out, "startMs", startMs);
  member(out, "speakerName", speaker.name);
  member(out, "content", content);
  member(out, "translatedContent", translated);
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
  // Each turn begins where the one before it ended, so the turns cover the whole duration without
  // gaps or overlaps.
  for (long long start = 0; start < durationMs;) {
    // Lengths run from 5000 to 24999 ms; the cap cuts the final turn off at the duration.
    long long end = std::min(durationMs, start + 5000 + random.below(20000));
    // Stepping by 1 or 2 modulo three speakers never lands on the current one: from index 2 it
    // goes to 0 or 1. The second draw is made only when the speaker changes.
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
  // A recording of 12 minutes, 720,000 ms, gets items at 0, 300,000 and 600,000, numbered from 1.
  for (long long start = 0, topic = 1; start < durationMs; start += outlineStepMs, ++topic) {
    // The two picks are separate statements so that their order is fixed; as operands of one +
    // expression they could be evaluated in either order. Both languages are built from the same
    // two words.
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
  // 7 minutes give 1 item, 15 give 2, and the cap is reached at 735 minutes, where 49 + 1 is 50.
  int count = std::min(50, minutes / 15 + 1);
  for (int i = 0; i < count; ++i) {
    const Word& word = pick(random);
    // Assignees rotate with i, and the item is done when i % 3 is 2. With three speakers the done
    // items therefore all fall to "s3". The assignee id is a view into the constant speakers
    // table, so it outlives the list.
    items.push_back({"Follow up on " + std::string(word.text),
                     "Seguimiento: " + std::string(word.translation),
                     "Follow up on the " + std::string(word.text) + " item from the meeting",
                     speakers[static_cast<std::size_t>(i) % std::size(speakers)].id, i % 3 == 2});
  }
  return items;
}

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

// What the shaped records hold besides their bulk: the members that every
// detail record has, small, so that the bulk is what gets measured.
void beginShapedRecord(JsonWriter& out, std::string_view recordingId, long long durationMs) {
  // This object is left open on return: the caller adds the bulk member and then has to close it,
  // as writeShapedRecord does.
  out.beginObject();
  member(out, "recordingId", recordingId);
  member(out, "title", "Shaped recording " + std::string(recordingId));
  member(out, "status", "completed");
  member(out, "sourceType", "direct");
  member(out, "createdAt", createdAt);
  member(out, "updatedAt", updatedAt);
  member(out, "durationMs", durationMs);
  member(out, "transcriptLanguage", "en");
  out.key("progress");
  RawJson progress = completedProgress(recordingId);
  // Gives the progress the same fixed time as the record around it.
  progress.set("updatedAt", RawJson::string(updatedAt));
  out.value(progress);
  out.key("result");
  out.beginObject();
  member(out, "summary", "A record shaped for measuring.");
  out.key("outline");
  writeOutline(out, {});
  out.endObject();
  member(out, "todoRevision", 1);
  out.key("todoAssignees");
  writeAssignees(out);
  out.key("todo");
  writeTodos(out, {}, false);
}

// Words of the vocabulary, space-separated, until the text holds `size` bytes.
std::string sentence(Random& random, long long size) {
  std::string text = capitalized(pick(random).text);
  // The length is tested before each word is added, so the text overshoots by up to one word and
  // the full stop. For size 8, "Review" has 6 bytes and takes another word; "Review the" has 10
  // and stops.
  while (static_cast<long long>(text.size()) < size) {
    text += ' ';
    text += pick(random).text;
  }
  text += '.';
  return text;
}

// A transcript of `count` segments whose content has at least `size` bytes.
void writeShapedTranscript(JsonWriter& out, Random& random, long long count, long long size) {
  out.key("transcript");
  out.beginObject();
  out.key("segments");
  out.beginArray();
  for (long long i = 0; i < count; ++i) {
    out.beginObject();
    member(out, "startMs", i * 1000);
    member(out, "speakerName", speakers[static_cast<std::size_t>(i) % std::size(speakers)].name);
    member(out, "content", sentence(random, size));
    out.endObject();
  }
  out.endArray();
  out.endObject();
}

// One digit after another, each taking two bytes with its comma.
void writeTinyValues(JsonWriter& out, Random& random, long long bytes) {
  out.key("levels");
  out.beginArray();
  // 1,000,000 bytes make 500,000 digits.
  for (long long i = 0; i < bytes / 2; ++i) out.literal(std::string(1, '0' + random.below(10)));
  out.endArray();
}

// Keys "m" and eight digits, each member taking fourteen bytes, in an order
// shuffled once.
void writeWideObject(JsonWriter& out, Random& random, long long bytes) {
  // A member such as "m00000042":7 takes 11 bytes for the quoted key and one each for colon, digit
  // and comma. 1,000,000 bytes give 71,428 members; the largest size, 200 million, gives
  // 14,285,714, which still fits in eight digits.
  std::vector<std::uint32_t> order(static_cast<std::size_t>(bytes / 14));
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  // A Fisher-Yates shuffle from the back: position i - 1 swaps with one of positions 0 to i - 1.
  // Swapping only moves indexes about, so every key stays distinct.
  for (std::size_t i = order.size(); i > 1; --i) {
    std::swap(order[i - 1],
              order[static_cast<std::size_t>(random.below(static_cast<long long>(i)))]);
  }
  out.key("labels");
  out.beginObject();
  char key[10];
  for (std::uint32_t index : order) {
    key[0] = 'm';
    // Fills the digits from the right, padding with zeros: 71427 becomes m00071427. The loop
    // variable index is a copy, so dividing it leaves order unchanged.
    for (int d = 8; d >= 1; --d, index /= 10) key[d] = static_cast<char>('0' + index % 10);
    out.key(std::string_view(key, 9));
    out.literal(std::string(1, static_cast<char>('0' + random.below(10))));
  }
  out.endObject();
}

// Nests of 64 objects, each holding a number, a text of some 256 bytes and
// an array of the next one. Indented output is mostly indentation where the
// levels hold little, so they hold some text.
void writeDeepNests(JsonWriter& out, Random& random, long long bytes) {
  constexpr int depth = 64;
  constexpr long long textBytes = 256;
  // {"d":N,"t":"...","a":[ and ]} around each level.
  constexpr long long nestBytes = depth * (textBytes + 24);
  out.key("nested");
  out.beginArray();
  // A nest is reckoned at 64 * (256 + 24) = 17,920 bytes, so 1,000,000 bytes give 55 nests.
  for (long long n = 0; n < bytes / nestBytes; ++n) {
    for (int level = 0; level < depth; ++level) {
      out.beginObject();
      member(out, "d", level % 10);
      member(out, "t", sentence(random, textBytes));
      out.key("a");
      out.beginArray();
    }
    // Closes the levels from the inside out, each array before the object that holds it. The
    // innermost "a" stays empty, which ends the chain.
    for (int level = 0; level < depth; ++level) {
      out.endArray();
      out.endObject();
    }
  }
  out.endArray();
}

struct ShapeName {
  std::string_view name;
  RecordShape shape;
};

// Maps the name part of an id to its shape. A new shape needs an entry here and a case in
// writeShapedRecord, whose default branch writes deep nests.
constexpr ShapeName shapeNames[] = {
    {"words", RecordShape::Words},
    {"no-words", RecordShape::NoWords},
    {"long-strings", RecordShape::LongStrings},
    {"short-strings", RecordShape::ShortStrings},
    {"tiny-values", RecordShape::TinyValues},
    {"wide-object", RecordShape::WideObject},
    {"deep-nests", RecordShape::DeepNests},
};

}  // namespace

std::optional<int> generatedMinutes(std::string_view recordingId) {
  if (!recordingId.starts_with("gen-") || !recordingId.ends_with("m")) return std::nullopt;
  // The prefix ends in '-' and the suffix is 'm', so they cannot overlap: the id has at least 5
  // characters and the subtraction cannot wrap. For "gen-m" the digits are empty.
  std::string_view digits = recordingId.substr(4, recordingId.size() - 5);
  // Without this, "gen-05m" and "gen-5m" would name the same recording.
  if (digits.empty() || digits[0] == '0') return std::nullopt;
  int minutes = 0;
  auto [end, code] = std::from_chars(digits.data(), digits.data() + digits.size(), minutes);
  // The whole text has to be consumed: "gen-5mm" leaves "5m", where parsing stops at the 'm'. A
  // leading plus sign or a number too large for int comes back as an error code.
  if (code != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (minutes > maxGeneratedMinutes) return std::nullopt;
  return minutes;
}

// Also called by writeConversation, so for a given length the progress reads the same alone and
// inside the record.
void writeGeneratedProgress(JsonWriter& out, int minutes) {
  RawJson progress = completedProgress(generatedId(minutes));
  progress.set("updatedAt", RawJson::string(updatedAt));
  out.value(progress);
}

namespace {

// Seeds from the minutes alone, so the id has no influence on the words drawn.
void writeConversation(JsonWriter& out, std::string_view recordingId, int minutes, bool words) {
  Random random(static_cast<std::uint64_t>(minutes));
  // Multiplied as long long, because shaped records go past maxGeneratedMinutes: 200 million bytes
  // without words come to 75,187 minutes, or 4,511,220,000 ms, more than 32 bits hold.
  long long durationMs = minutes * minuteMs;
  // Outline and to-dos are drawn up front because each is written twice, once per language. The
  // transcript draws as it is written, so it has to come after both.
  auto [outline, translatedOutline] = outlines(random, durationMs);
  std::vector<TodoItem> todo = todos(random, minutes);
  std::string length = std::to_string(minutes) + " minutes";
  out.beginObject();
  member(out, "recordingId", recordingId);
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
  writeTodos(out, todo, false);
  out.key("translatedTodo");
  writeTodos(out, todo, true);
  out.key("transcript");
  writeTranscript(out, random, durationMs, words);
  out.endObject();
}

}  // namespace

void writeGeneratedRecord(JsonWriter& out, int minutes, bool words) {
  writeConversation(out, generatedId(minutes), minutes, words);
}

}  // namespace pv::sandbox

namespace pv::sandbox {

std::optional<ShapedRecord> shapedRecord(std::string_view recordingId) {
  if (!recordingId.starts_with("shape-") || !recordingId.ends_with("mb")) return std::nullopt;
  // Strips the 6 characters of "shape-" and the 2 of "mb", which cannot overlap.
  std::string_view rest = recordingId.substr(6, recordingId.size() - 8);
  // Shape names contain dashes themselves, so the split is at the last one: "no-words-1" gives
  // "no-words" and "1". The digits can then hold no minus sign.
  std::size_t dash = rest.rfind('-');
  if (dash == std::string_view::npos) return std::nullopt;
  std::string_view name = rest.substr(0, dash);
  std::string_view digits = rest.substr(dash + 1);
  if (digits.empty() || digits[0] == '0') return std::nullopt;
  int megabytes = 0;
  auto [end, code] = std::from_chars(digits.data(), digits.data() + digits.size(), megabytes);
  if (code != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (megabytes > maxShapedMegabytes) return std::nullopt;
  for (const ShapeName& known : shapeNames) {
    if (known.name == name) return ShapedRecord{known.shape, megabytes};
  }
  return std::nullopt;
}

void writeShapedRecord(JsonWriter& out, std::string_view recordingId, ShapedRecord record) {
  const long long bytes = record.megabytes * 1'000'000LL;
  // The generated records' bytes per minute of conversation, with and
  // without word timings.
  constexpr long long wordsPerMinute = 12'600;
  constexpr long long noWordsPerMinute = 2'660;
  constexpr long long longText = 1'050'000;
  constexpr long long shortText = 8;
  // A segment of short content with its keys and timing.
  constexpr long long shortSegmentBytes = 76;
  // There are seven shapes, numbered 0 to 6, so multiplying the size by 7 gives each pair of shape
  // and size its own seed. An eighth shape would need a larger factor.
  Random random(static_cast<std::uint64_t>(record.megabytes) * 7 +
                static_cast<std::uint64_t>(record.shape));
  switch (record.shape) {
    case RecordShape::Words:
      // 2,000,000 bytes come to 158 minutes. The conversation writer seeds its own Random and
      // closes its record, hence the return.
      writeConversation(out, recordingId, static_cast<int>(bytes / wordsPerMinute), true);
      return;
    case RecordShape::NoWords:
      writeConversation(out, recordingId, static_cast<int>(bytes / noWordsPerMinute), false);
      return;
    default:
      break;
  }
  beginShapedRecord(out, recordingId, minuteMs);
  switch (record.shape) {
    case RecordShape::LongStrings:
      // Rounds to the nearest whole number of texts: for 3 MB, 3,525,000 / 1,050,000 gives 3.
      writeShapedTranscript(out, random, std::max(1LL, (bytes + longText / 2) / longText),
                            longText);
      break;
    case RecordShape::ShortStrings:
      writeShapedTranscript(out, random, bytes / shortSegmentBytes, shortText);
      break;
    case RecordShape::TinyValues:
      writeTinyValues(out, random, bytes);
      break;
    case RecordShape::WideObject:
      writeWideObject(out, random, bytes);
      break;
    default:
      writeDeepNests(out, random, bytes);
      break;
  }
  // Closes the object that beginShapedRecord opened.
  out.endObject();
}

}  // namespace pv::sandbox
