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

}  // namespace pv::sandbox
