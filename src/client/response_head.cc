#include "client/response_head.h"

#include <charconv>

#include "core/ascii.h"

namespace pv {

void ResponseHeadReader::take(std::string_view line) {
  // Trailers of a chunked body come through here too; they are not headers.
  if (complete()) return;
  while (line.ends_with('\n') || line.ends_with('\r')) line.remove_suffix(1);
  if (line.empty()) {
    endBlock();
  } else if (position_ == Position::statusLine) {
    // Only the first line of a block is a status line: a header line that
    // merely begins with "HTTP/" is a header like any other.
    startBlock(line);
  } else {
    addField(line);
  }
}

void ResponseHeadReader::endBlock() {
  // A 1xx interim response ends here and the final one follows. The client
  // never asks to switch protocols, so a 101 is no step towards another
  // response: it is the answer.
  const int status = head_.status;
  position_ = status >= 200 || status == 101 ? Position::complete : Position::statusLine;
}

void ResponseHeadReader::startBlock(std::string_view statusLine) {
  position_ = Position::headerLines;
  std::size_t space = statusLine.find(' ');
  std::string_view code = space == std::string_view::npos ? "" : statusLine.substr(space + 1, 3);
  head_ = ResponseHead{0, std::string(statusLine.substr(0, space)), HttpHeaders()};
  std::from_chars(code.data(), code.data() + code.size(), head_.status);
}

void ResponseHeadReader::addField(std::string_view line) {
  // libcurl, which frames the body, reads no folded continuation line either,
  // so both take the head the same way.
  if (line.front() == ' ' || line.front() == '\t') return;
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  head_.headers.add(std::string(line.substr(0, colon)),
                    std::string(ascii::trimBlanks(line.substr(colon + 1))));
}

std::vector<std::string_view> listedItems(const HttpHeaders& headers, std::string_view name) {
  std::vector<std::string_view> items;
  for (const HttpHeader& header : headers.all()) {
    if (!ascii::equalsIgnoringCase(header.name, name)) continue;
    std::string_view list = header.value;
    while (!list.empty()) {
      std::size_t comma = list.find(',');
      std::string_view item = ascii::trimBlanks(list.substr(0, comma));
      list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
      if (!item.empty()) items.push_back(item);
    }
  }
  return items;
}

std::vector<std::string_view> contentCodings(const HttpHeaders& headers) {
  std::vector<std::string_view> codings = listedItems(headers, "Content-Encoding");
  std::erase_if(codings, [](std::string_view coding) {
    return ascii::equalsIgnoringCase(coding, "identity");
  });
  return codings;
}

// The client sends no TE header, so any coding but chunked is one it never
// asked for, and libcurl would undo it with a decoder that takes a compressed
// stream cut short for a whole one. The coding matters only for a body that
// is read: any other status is the answer whatever the coding (a 304 may name
// the one it would have used). A list of no items names no coding.
Status checkTransferCoding(const ResponseHead& head) {
  if (head.status != 200) return {};
  std::vector<std::string_view> codings = listedItems(head.headers, "Transfer-Encoding");
  if (codings.empty()) return {};
  if (codings.size() == 1 && ascii::equalsIgnoringCase(codings[0], "chunked")) return {};
  return Error("HTTP response uses a transfer coding that was not asked for");
}

}  // namespace pv
