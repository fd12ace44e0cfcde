#pragma once

#include <optional>
#include <string_view>

#include "json_writer.h"

namespace pv::sandbox {

// Longest generated recording: its detail document with word timings is about
// 100 MB of compact JSON.
inline constexpr int maxGeneratedMinutes = 8000;

// The length in minutes named by a recording id of the form "gen-<N>m", with N
// from 1 to maxGeneratedMinutes written without leading zeros; nullopt for any
// other id.
std::optional<int> generatedMinutes(std::string_view recordingId);

// Writes the progress document of the generated recording of `minutes` minutes.
void writeGeneratedProgress(JsonWriter& out, int minutes);

// Writes the detail record of a completed recording of `minutes` minutes:
// summary, outline, to-do list and a transcript of segments, with word timings
// when `words`, and translations throughout. The same arguments always give
// the same record.
void writeGeneratedRecord(JsonWriter& out, int minutes, bool words);

// The shapes of record that the benchmarks time, each one kind of body the
// decoder may meet in bulk.
enum class RecordShape {
  Words,         // a transcript with word timings
  NoWords,       // a transcript without them
  LongStrings,   // segments whose content is a text of about a megabyte
  ShortStrings,  // many segments of one to four words
  TinyValues,    // one flat array of one-digit numbers
  WideObject,    // one object with millions of members, keys in shuffled order
  DeepNests,     // objects in arrays in objects, 64 levels deep, over and over
};

// A generated record of one shape, of about `megabytes` million bytes of
// compact JSON.
struct ShapedRecord {
  RecordShape shape;
  int megabytes;
};

// Longest shaped record, in millions of bytes.
inline constexpr int maxShapedMegabytes = 200;

// The record named by an id of the form "shape-<NAME>-<N>mb", NAME one of
// words, no-words, long-strings, short-strings, tiny-values, wide-object and
// deep-nests, N from 1 to maxShapedMegabytes without leading zeros; nullopt
// for any other id.
std::optional<ShapedRecord> shapedRecord(std::string_view recordingId);

// Writes the detail record `record` names, the same every time; a recording
// id for it comes with `recordingId`.
void writeShapedRecord(JsonWriter& out, std::string_view recordingId, ShapedRecord record);

}  // namespace pv::sandbox
