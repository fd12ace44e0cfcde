#pragma once

#include <optional>
#include <string_view>

#include "json/value.h"

namespace pv::sandbox {

// Longest generated recording: three days, about 100 MB with word timings.
inline constexpr int maxGeneratedMinutes = 4320;

// The length in minutes named by a recording id of the form "gen-<N>m", with N
// from 1 to maxGeneratedMinutes written without leading zeros; nullopt for any
// other id.
std::optional<int> generatedMinutes(std::string_view recordingId);

// The progress document of the generated recording of `minutes` minutes.
JsonValue generatedProgress(int minutes);

// The detail record of a completed recording of `minutes` minutes: summary,
// outline, to-do list and a transcript of segments with word timings, with
// translations throughout. The same `minutes` always give the same record.
JsonValue generatedRecord(int minutes);

}  // namespace pv::sandbox
