#include "output/detail_sections.h"

#include <cstddef>

#include "output/section_views.h"
#include "output/sections.h"

namespace pv {

namespace {

// Everything particular to one section.
struct SectionKind {
  std::string_view name;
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
      return {"metadata", metadataSection, readOnly<writeMetadataBody>};
    case DetailSection::progress:
      return {"progress", progressSection, readOnly<writeProgressBody>};
    case DetailSection::summary:
      return {"summary", summarySection, readOnly<writeSummaryBody>};
    case DetailSection::todo:
      return {"todo", todoSection, readOnly<writeTodoBody>};
    case DetailSection::outline:
      return {"outline", outlineSection, readOnly<writeOutlineBody>};
    case DetailSection::transcript:
      return {"transcript", transcriptSection, writeTranscriptBody};
  }
  // Not reached: every section has its row above.
  return {"", [](JsonObject&) { return JsonValue(); }, [](TextBuffer&, JsonObject&) {}};
}

constexpr bool inDeclarationOrder() {
  for (std::size_t i = 0; i < detailSections.size(); ++i) {
    if (static_cast<std::size_t>(detailSections[i]) != i) return false;
  }
  return true;
}
static_assert(inDeclarationOrder(), "detailSections lists every section in declaration order");

}  // namespace

std::string_view sectionName(DetailSection section) {
  return kindOf(section).name;
}

JsonValue detailSection(JsonObject& data, DetailSection section) {
  return kindOf(section).extract(data);
}

void writeSection(TextBuffer& out, DetailSection section, JsonValue value) {
  SectionKind kind = kindOf(section);
  out.append(kind.name);
  out.append("\n");
  std::size_t bodyStart = out.size();
  if (JsonObject* body = value.ifObject()) kind.writeBody(out, *body);
  if (out.size() == bodyStart) out.append("Unavailable.\n");
}

}  // namespace pv
