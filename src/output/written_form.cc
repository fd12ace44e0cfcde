/*
 * Joins the plain runs and the escapes of a text, in order, into one string.
 */
#include "output/written_form.h"

namespace pv {

std::string writtenForm(std::string_view text, WrittenForm form) {
  std::string out;
  out.reserve(text.size());
  forEachWrittenRun(
      text, form, [&](std::string_view run) { out += run; },
      [&](std::string_view /*raw*/, std::string_view escape) { out += escape; });
  return out;
}

}  // namespace pv
