#pragma once

#include <string>

#include "json/value.h"

namespace pv {

// Appends `value` as an indented JSON document to `out`: keys in ascending byte
// order, two spaces per level, "<", ">", "&", U+2028 and U+2029 escaped, every
// byte that does not begin a valid UTF-8 sequence written as \ufffd, numbers as
// their literal text, and one line feed after the document.
void appendJsonDocument(std::string& out, const JsonValue& value);

}  // namespace pv
