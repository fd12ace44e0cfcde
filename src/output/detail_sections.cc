#include "output/detail_sections.h"

#include <cstddef>

#include "output/section_extraction.h"
#include "output/section_text_views.h"

namespace pv {

namespace {

// Everything particular to one section but its name.
struct SectionKind {
  // Cuts the section's value out of the record.
  JsonValue (*extract)(JsonDocument& data);
  // Appends the body of the section's text view.
  void (*writeBody)(TextBuffer& out, JsonObject section, JsonDocument& data);
};

// A body view that reads nothing but the section, in the form of the table.
template <void (*writeBody)(TextBuffer&, JsonObject)>
void sectionOnly(TextBuffer& out, JsonObject section, JsonDocument& /*data*/) {
  writeBody(out, section);
}

// The table of sections, written as a switch so that the compiler reports a
// section without a row.
SectionKind kindOf(DetailSection section) {
  switch (section) {
    case DetailSection::metadata:
      return {metadataSection, sectionOnly<writeMetadataBody>};
    case DetailSection::progress:
      return {progressSection, sectionOnly<writeProgressBody>};
    case DetailSection::summary:
      return {summarySection, sectionOnly<writeSummaryBody>};
    case DetailSection::todo:
      return {todoSection, sectionOnly<writeTodoBody>};
    case DetailSection::outline:
      return {outlineSection, sectionOnly<writeOutlineBody>};
    case DetailSection::transcript:
      return {transcriptSection, writeTranscriptBody};
  }
  // Not reached: every section has its row above.
  return {[](JsonDocument&) { return JsonValue(); }, [](TextBuffer&, JsonObject, JsonDocument&) {}};
}

}  // namespace

JsonValue detailSection(JsonDocument& data, DetailSection section) {
  return kindOf(section).extract(data);
}

void writeSection(TextBuffer& out, DetailSection section, JsonValue value, JsonDocument& data) {
  SectionKind kind = kindOf(section);
  out.append(sectionName(section));
  out.append("\n");
  std::size_t bodyStart = out.size();
  if (value.isObject()) kind.writeBody(out, value.asObject(), data);
  if (out.size() == bodyStart) out.append("Unavailable.\n");
}

}  // namespace pv
