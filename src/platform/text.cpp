// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text.h"

#include <simdjson.h>

#include <algorithm>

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

std::size_t utf8Length(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  if (static_cast<unsigned char>(text[at]) < 0x80) return 1;
  std::size_t subpart = 0;
  return sequenceLength(text, at, &subpart);
}

std::size_t controlLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0;
  };
  if (at >= text.size()) return 0;
  const unsigned char first = byte(0);
  if (first < 0x20 || first == 0x7f) return 1;
  if (first == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F) return 2;
  if (first == 0xE2 && byte(1) == 0x80 &&
      (byte(2) == 0x8B || byte(2) == 0x8E || byte(2) == 0x8F ||
       (byte(2) >= 0xA8 && byte(2) <= 0xAE))) {
    return 3;
  }
  if (first == 0xE2 && byte(1) == 0x81 && byte(2) >= 0xA6 && byte(2) <= 0xA9) return 3;
  return 0;
}

char32_t noncharacterAt(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const auto follows = [&](std::size_t count) {
    for (std::size_t i = 1; i <= count; ++i) {
      if (i >= bytes.size() || (byte(i) & 0xC0) != 0x80) return false;
    }
    return true;
  };
  if (bytes.empty()) return 0;
  if (byte(0) == 0xEF && follows(2)) {
    const char32_t point = 0xF000 | (char32_t{byte(1) & 0x3Fu} << 6) | (byte(2) & 0x3Fu);
    const bool non = (point >= 0xFDD0 && point <= 0xFDEF) || point >= 0xFFFE;
    return non ? point : 0;
  }
  if (byte(0) >= 0xF0 && byte(0) <= 0xF4 && follows(3)) {
    const char32_t point = (char32_t{byte(0) & 0x07u} << 18) | (char32_t{byte(1) & 0x3Fu} << 12) |
                           (char32_t{byte(2) & 0x3Fu} << 6) | (byte(3) & 0x3Fu);
    return (point & 0xFFFE) == 0xFFFE ? point : 0;
  }
  return 0;
}

std::string shownText(std::string_view text, std::size_t maxBytes) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    if (out.size() >= maxBytes) return out + "...";
    if (const std::size_t control = controlLength(text, at)) {
      out += '?';
      at += control;
    } else if (const std::size_t length = utf8Length(text, at)) {
      out.append(text.substr(at, length));
      at += length;
    } else {
      out += '?';
      at += 1;
    }
  }
  return out;
}

std::string quoted(std::string_view text) {
  constexpr std::size_t kMaxQuoted = 60;
  return std::string("\"").append(shownText(text, kMaxQuoted)).append("\"");
}

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return out;
}

}  // namespace quorl::platform
