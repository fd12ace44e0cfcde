#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace pv {

// Escaping of one path segment: keeps A-Z a-z 0-9 - . _ ~ $ & + : = @.
std::string escapePathSegment(std::string_view text);
// Escaping of a whole path: keeps A-Z a-z 0-9 - . _ ~ $ & + , / : ; = @.
std::string escapePath(std::string_view text);
// Form escaping for query keys and values: keeps A-Z a-z 0-9 - . _ ~ and
// turns a space into "+".
std::string escapeForm(std::string_view text);
// Escaping of a fragment: keeps A-Z a-z 0-9 - . _ ~ ! $ & ' ( ) * + , ; = : @ / ?.
std::string escapeFragment(std::string_view text);
// True when every "%" in `text` begins a "%XX" escape of two hex digits.
bool hasWellFormedEscapes(std::string_view text);
// Every "%XX" replaced by its byte; "+" stays "+". Fails on a malformed escape.
Result<std::string> percentDecode(std::string_view text);
// True when `text` holds only A-Z a-z 0-9 - . _ ~ ! $ & ' ( ) * + , ; = : @ / [ ]
// and well-formed percent-escapes.
bool isValidEscapedPath(std::string_view text);
// `rawPath` with every byte that a valid escaped path may not hold escaped, and
// its escapes kept; valid when `rawPath` has well-formed escapes.
std::string escapeRawPath(std::string_view rawPath);

}  // namespace pv
