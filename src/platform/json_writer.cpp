// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/json.h"
#include "platform/json_output.h"

namespace quorl::platform {
namespace {

using json_writer::Member;
using json_writer::Output;
using json_writer::put;
using json_writer::reserve;
using simdjson::dom::element;
using simdjson::dom::element_type;

// A line feed and the indentation of the common depths.
constexpr std::string_view kIndent =
    "\n                                                                ";

// The room a line break at `depth` needs, when the caller reserves it with other bytes.
constexpr std::size_t indentRoom(int depth) {
  return std::max(kIndent.size(), 1 + static_cast<std::size_t>(depth) * 2);
}

// A line feed and the indentation of `depth`, written into room reserved for it
// (indentRoom): one copy of a fixed length, 16 bytes for the common depths, all of
// kIndent for the others, and the cursor then takes only what counts.
[[gnu::always_inline]] inline void newlineInRoom(int depth, Output& out) {
  if (out.style == JsonStyle::kCompact) return;
  const std::size_t size = 1 + static_cast<std::size_t>(depth) * 2;
  if (size <= 16) [[likely]] {
    std::memcpy(out.cursor, kIndent.data(), 16);
  } else if (size <= kIndent.size()) {
    std::memcpy(out.cursor, kIndent.data(), kIndent.size());
  } else {
    *out.cursor = '\n';
    std::memset(out.cursor + 1, ' ', size - 1);
  }
  out.cursor += size;
}

inline void newline(int depth, Output& out) {
  reserve(out, indentRoom(depth));
  newlineInRoom(depth, out);
}

// A member's comma (unless it is the first), line break and key, in one reservation.
inline void writeMemberStart(bool first, int depth, std::string_view key, Output& out) {
  reserve(out, 1 + indentRoom(depth) + json_writer::stringRoom(key.size()) + 2);
  if (!first) *out.cursor++ = ',';
  newlineInRoom(depth, out);
  json_writer::writeStringInRoom(key, out);
  *out.cursor++ = ':';
  if (out.style == JsonStyle::kPretty) *out.cursor++ = ' ';
}

// An item's comma (unless it is the first) and line break.
inline void writeItemStart(bool first, int depth, Output& out) {
  reserve(out, 1 + indentRoom(depth));
  if (!first) *out.cursor++ = ',';
  newlineInRoom(depth, out);
}

bool writeElement(element value, int depth, Output& out);

bool writeValue(const JsonValue& value, int depth, Output& out) {
  return std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          json_writer::writeString(v, out);
          return true;
        } else if constexpr (std::is_same_v<T, JsonDocument>) {
          out.document = &v;
          const bool ok = writeElement(v.root, depth, out);
          out.document = nullptr;
          return ok;
        } else if constexpr (std::is_same_v<T, bool>) {
          put(out, v ? std::string_view("true") : "false");
          return true;
        } else {
          return json_writer::writeNumber(v, out);
        }
      },
      value);
}

bool writeObject(simdjson::dom::object object, int depth, Output& out) {
  std::vector<Member>& members = out.state->members;
  std::vector<std::uint32_t>& order = out.state->order;
  const std::size_t memberBase = members.size();
  const std::size_t base = order.size();
  std::uint64_t hash = 0;
  for (const auto field : object) {
    const std::string_view key = field.key;
    const std::uint64_t prefix = json_writer::keyPrefix(key);
    hash = (std::rotl(hash, 7) ^ prefix ^ key.size()) * 0x9E3779B97F4A7C15u;
    members.push_back({prefix, key.data(), static_cast<std::uint32_t>(key.size()), field.value});
  }
  const std::size_t end = json_writer::orderMembers(*out.state, memberBase, base, hash);
  bool ok = true;
  put(out, '{');
  for (std::size_t i = base; i < end && ok; ++i) {
    const Member& member = members[order[i]];
    writeMemberStart(i == base, depth + 1, {member.key, member.length}, out);
    ok = writeElement(members[order[i]].value, depth + 1, out);
  }
  if (end > base) newline(depth, out);
  put(out, '}');
  members.resize(memberBase);
  order.resize(base);
  return ok;
}

bool writeArray(simdjson::dom::array array, int depth, Output& out) {
  put(out, '[');
  bool any = false;
  for (const auto item : array) {
    writeItemStart(!any, depth + 1, out);
    any = true;
    if (!writeElement(item, depth + 1, out)) return false;
  }
  if (any) newline(depth, out);
  put(out, ']');
  return true;
}

bool writeElement(element value, int depth, Output& out) {
  switch (value.type()) {
    case element_type::OBJECT:
      return writeObject(value.get_object().value_unsafe(), depth, out);
    case element_type::ARRAY:
      return writeArray(value.get_array().value_unsafe(), depth, out);
    case element_type::STRING: {
      const std::string_view text = value.get_string().value_unsafe();
      if (out.document != nullptr && out.document->numberTexts != nullptr &&
          isNumberText(*out.document, text)) [[unlikely]] {
        put(out, text);
      } else {
        json_writer::writeString(text, out);
      }
      return true;
    }
    case element_type::INT64:
      return json_writer::writeNumber(value.get_int64().value_unsafe(), out);
    case element_type::UINT64:
      return json_writer::writeNumber(value.get_uint64().value_unsafe(), out);
    case element_type::DOUBLE:
      return json_writer::writeNumber(value.get_double().value_unsafe(), out);
    case element_type::BOOL:
      put(out, value.get_bool().value_unsafe() ? std::string_view("true") : "false");
      return true;
    case element_type::NULL_VALUE:
      put(out, "null");
      return true;
  }
  return false;
}

}  // namespace

bool writeJson(const JsonObject& object, JsonStyle style, std::string& text) {
  JsonBytes& scratch = json_writer::writerState().scratch;
  scratch.size = 0;
  Output out = json_writer::openOutput(scratch, style);
  bool ok = true;
  put(out, '{');
  bool first = true;
  for (const auto& [key, value] : object) {
    writeMemberStart(first, 1, key, out);
    first = false;
    if (!(ok = writeValue(value, 1, out))) break;
  }
  if (!first) newline(0, out);
  put(out, '}');
  json_writer::closeOutput(out);
  text.append(scratch.view());
  return ok;
}

bool writeJson(element value, JsonStyle style, int depth, JsonBytes& bytes) {
  Output out = json_writer::openOutput(bytes, style);
  const bool ok = writeElement(value, depth, out);
  json_writer::closeOutput(out);
  return ok;
}

bool writeJson(const JsonDocument& document, JsonStyle style, int depth, JsonBytes& bytes) {
  Output out = json_writer::openOutput(bytes, style);
  out.document = &document;
  const bool ok = writeElement(document.root, depth, out);
  json_writer::closeOutput(out);
  return ok;
}

bool writeJson(element value, JsonStyle style, int depth, std::string& text) {
  JsonBytes& scratch = json_writer::writerState().scratch;
  scratch.size = 0;
  const bool ok = writeJson(value, style, depth, scratch);
  text.append(scratch.view());
  return ok;
}

bool writeJson(const JsonDocument& document, JsonStyle style, int depth, std::string& text) {
  JsonBytes& scratch = json_writer::writerState().scratch;
  scratch.size = 0;
  const bool ok = writeJson(document, style, depth, scratch);
  text.append(scratch.view());
  return ok;
}

void reserveBytes(JsonBytes& bytes, std::size_t capacity) {
  if (bytes.capacity >= capacity) return;
  Output out = json_writer::openOutput(bytes, JsonStyle::kPretty);
  json_writer::grow(out, capacity - bytes.size);
}

void appendBytes(JsonBytes& bytes, std::string_view text) {
  Output out = json_writer::openOutput(bytes, JsonStyle::kPretty);
  put(out, text);
  json_writer::closeOutput(out);
}

}  // namespace quorl::platform
