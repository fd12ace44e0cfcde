#pragma once

#include <string>

// Allocation failures inside libcurl, on demand. libcurl takes its allocator
// once, before it is first initialised, so a test program routes it through
// here at start-up and arms a failure where a test needs one.
namespace pv::testing {

// Hands libcurl an allocator that passes every call to the C library. Call it
// before anything in the process initialises libcurl, as from the initialiser
// of a namespace-scope variable; returns whether libcurl took it.
bool routeCurlAllocations();

// Makes the next copy that libcurl makes of a text beginning with `prefix`
// fail, once.
void failNextCurlCopyOf(const std::string& prefix);

// Whether the armed failure has happened.
bool curlCopyFailed();

}  // namespace pv::testing
