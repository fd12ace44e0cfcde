#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "output/secret_replacer.h"
#include "output/written_form.h"

namespace pv {

// `text` redacted in its written form: every match of `replacer` there
// becomes "[REDACTED]", a match that begins or ends inside an escape or a
// character taking the whole escape or character with it. A character cut
// in two would leave bytes that are written as escapes of their own, which
// could spell the key again; as it is (AsItIs), nothing is escaped and bytes
// are replaced as they are. Given as the text whose written form is the
// redacted one; nothing when that is `text` itself.
std::optional<std::string> redactWritten(std::string_view text, WrittenForm form,
                                         const SecretReplacer& replacer);

}  // namespace pv
