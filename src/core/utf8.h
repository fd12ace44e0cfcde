#pragma once

#include <cstddef>

// UTF-8 as the reader, the writer and terminal output judge it.
namespace pv::utf8 {

// The length (1 to 4) of the well-formed UTF-8 sequence that starts at `p`, or
// 0 when the byte at `p` does not begin one within [p, end): overlong forms,
// surrogates and values above U+10FFFF are not well formed. Requires p < end.
inline std::size_t sequenceLength(const unsigned char* p, const unsigned char* end) {
  const unsigned char lead = p[0];
  if (lead < 0x80) return 1;
  std::size_t length;
  // The range of the second byte is where overlong, surrogate and too-large
  // forms are told apart; every later byte is a plain continuation byte.
  unsigned char low = 0x80, high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - p) < length) return 0;
  if (p[1] < low || p[1] > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (p[i] < 0x80 || p[i] > 0xbf) return 0;
  }
  return length;
}

// Whether the two bytes at `p`, a well-formed sequence, are U+0080..U+009F:
// the C1 controls, which a terminal acts on.
inline bool isC1Control(const unsigned char* p) {
  return p[0] == 0xc2 && p[1] < 0xa0;
}

}  // namespace pv::utf8
