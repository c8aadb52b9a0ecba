// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text.h"

#include <simdjson.h>

namespace quorl::platform {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at `i`, or 0 when none starts there. `*subpart` is
// set to the length of the maximal ill-formed subpart to replace.
std::size_t sequenceLength(std::string_view s, std::size_t i, std::size_t* subpart) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  std::size_t need;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    *subpart = 1;
    return 0;
  }
  std::size_t k = 1;
  for (; k <= need; ++k) {
    if (i + k >= s.size()) break;
    const unsigned char c = byte(i + k);
    const unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
    if (c < lo || c > hi) break;
  }
  if (k > need) return need + 1;
  *subpart = k;
  return 0;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
  return simdjson::validate_utf8(bytes.data(), bytes.size());
}

std::string textFromBytes(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  std::string text;
  text.reserve(bytes.size() + 8);
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      text.push_back(bytes[i++]);
      continue;
    }
    std::size_t subpart = 0;
    if (const std::size_t length = sequenceLength(bytes, i, &subpart)) {
      text.append(bytes, i, length);
      i += length;
    } else {
      text += kReplacement;
      i += subpart;
    }
  }
  return text;
}

}  // namespace quorl::platform
