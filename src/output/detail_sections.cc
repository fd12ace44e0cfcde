#include "output/detail_sections.h"

#include <cstddef>

#include "output/section_views.h"
#include "output/sections.h"

namespace pv {

namespace {

// Everything particular to one section but its name.
struct SectionKind {
  // Cuts the section's value out of the data object.
  JsonValue (*extract)(JsonObject& data);
  // Appends the body of the section's text view; it may take apart what only
  // the section holds.
  void (*writeBody)(TextBuffer& out, JsonObject& section);
};

// A body view that only reads, in the form of the table.
template <void (*writeBody)(TextBuffer&, const JsonObject&)>
void readOnly(TextBuffer& out, JsonObject& section) {
  writeBody(out, section);
}

// The table of sections, written as a switch so that the compiler reports a
// section without a row.
SectionKind kindOf(DetailSection section) {
  switch (section) {
    case DetailSection::metadata:
      return {metadataSection, readOnly<writeMetadataBody>};
    case DetailSection::progress:
      return {progressSection, readOnly<writeProgressBody>};
    case DetailSection::summary:
      return {summarySection, readOnly<writeSummaryBody>};
    case DetailSection::todo:
      return {todoSection, readOnly<writeTodoBody>};
    case DetailSection::outline:
      return {outlineSection, readOnly<writeOutlineBody>};
    case DetailSection::transcript:
      return {transcriptSection, writeTranscriptBody};
  }
  // Not reached: every section has its row above.
  return {[](JsonObject&) { return JsonValue(); }, [](TextBuffer&, JsonObject&) {}};
}

}  // namespace

JsonValue detailSection(JsonObject& data, DetailSection section) {
  return kindOf(section).extract(data);
}

void writeSection(TextBuffer& out, DetailSection section, JsonValue value) {
  SectionKind kind = kindOf(section);
  out.append(sectionName(section));
  out.append("\n");
  std::size_t bodyStart = out.size();
  if (JsonObject* body = value.ifObject()) kind.writeBody(out, *body);
  if (out.size() == bodyStart) out.append("Unavailable.\n");
}

}  // namespace pv
