#include "platform/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace quorl::platform {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

struct Member {
  std::string_view key;
  element value;
  std::size_t position;
};

// Members of the objects being written, shared by every depth of one write: each object
// appends its members, writes them and truncates back. Indices stay valid across the
// recursion; references would not.
thread_local std::vector<Member> members;

constexpr char kHex[] = "0123456789abcdef";

void writeString(std::string_view text, JsonStyle style, std::string& out) {
  out.push_back('"');
  const bool escapeSlash = style == JsonStyle::kCompact;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && !(c == '/' && escapeSlash)) continue;
    out.append(text, start, i - start);
    start = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '/':
        out += "\\/";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xf]);
    }
  }
  out.append(text, start, text.size() - start);
  out.push_back('"');
}

template <typename Number>
bool writeNumber(Number value, std::string& out) {
  if constexpr (std::is_floating_point_v<Number>) {
    if (!std::isfinite(value)) return false;
  }
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  if constexpr (std::is_floating_point_v<Number>) {
    // The shortest form of a whole double beyond the int64 range is a long run of digits,
    // which JSON readers that hold integers in 64 bits refuse; an exponent keeps it a
    // double for every reader.
    if (std::fabs(value) >= 0x1p63 &&
        std::string_view(buffer, result.ptr).find_first_of(".e") == std::string_view::npos) {
      result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    }
  }
  out.append(buffer, result.ptr);
  return true;
}

void newline(JsonStyle style, int depth, std::string& out) {
  if (style == JsonStyle::kCompact) return;
  out.push_back('\n');
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

void writeKey(std::string_view key, JsonStyle style, std::string& out) {
  writeString(key, style, out);
  out += style == JsonStyle::kCompact ? ":" : ": ";
}

bool writeValue(const JsonValue& value, JsonStyle style, int depth, std::string& out) {
  return std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          writeString(v, style, out);
          return true;
        } else if constexpr (std::is_same_v<T, JsonDocument>) {
          return writeJson(v.root, style, depth, out);
        } else {
          return writeNumber(v, out);
        }
      },
      value);
}

bool writeObject(simdjson::dom::object object, JsonStyle style, int depth, std::string& out) {
  const std::size_t base = members.size();
  bool ordered = true;
  for (auto field : object) {
    const std::size_t position = members.size() - base;
    if (position > 0 && !(members.back().key < field.key)) ordered = false;
    members.push_back({field.key, field.value, position});
  }
  const auto first = members.begin() + static_cast<std::ptrdiff_t>(base);
  std::size_t end = members.size();
  if (!ordered) {
    // Sorted by key, and within one key by position, so the last of a run is the member
    // that a dictionary would keep.
    std::sort(first, members.end(), [](const Member& a, const Member& b) {
      return a.key != b.key ? a.key < b.key : a.position < b.position;
    });
    auto kept =
        std::unique(std::make_reverse_iterator(members.end()), std::make_reverse_iterator(first),
                    [](const Member& a, const Member& b) { return a.key == b.key; });
    // unique over the reversed range keeps the last member of every run, packed at the
    // back; move them to the front in their sorted order.
    auto survivors = kept.base();
    end = base + static_cast<std::size_t>(members.end() - survivors);
    std::move(survivors, members.end(), first);
  }
  bool ok = true;
  out.push_back('{');
  for (std::size_t i = base; i < end && ok; ++i) {
    if (i > base) out.push_back(',');
    newline(style, depth + 1, out);
    writeKey(members[i].key, style, out);
    ok = writeJson(members[i].value, style, depth + 1, out);
  }
  if (end > base) newline(style, depth, out);
  out.push_back('}');
  members.resize(base);
  return ok;
}

bool writeArray(simdjson::dom::array array, JsonStyle style, int depth, std::string& out) {
  out.push_back('[');
  bool any = false;
  for (auto item : array) {
    if (any) out.push_back(',');
    any = true;
    newline(style, depth + 1, out);
    if (!writeJson(item, style, depth + 1, out)) return false;
  }
  if (any) newline(style, depth, out);
  out.push_back(']');
  return true;
}

}  // namespace

std::optional<simdjson::dom::element> parseJsonWith(simdjson::dom::parser& parser,
                                                    std::string_view bytes, bool padded) {
  element root;
  if (parser.parse(bytes.data(), bytes.size(), !padded).get(root)) return std::nullopt;
  const auto type = root.type();
  if (type != element_type::OBJECT && type != element_type::ARRAY) return std::nullopt;
  return root;
}

std::optional<JsonDocument> parseJson(std::string_view bytes, bool padded) {
  auto parser = std::make_shared<simdjson::dom::parser>();
  auto root = parseJsonWith(*parser, bytes, padded);
  if (!root) return std::nullopt;
  return JsonDocument{std::move(parser), *root};
}

bool writeJson(const JsonObject& object, JsonStyle style, std::string& out) {
  out.push_back('{');
  bool first = true;
  for (const auto& [key, value] : object) {
    if (!first) out.push_back(',');
    first = false;
    newline(style, 1, out);
    writeKey(key, style, out);
    if (!writeValue(value, style, 1, out)) return false;
  }
  if (!first) newline(style, 0, out);
  out.push_back('}');
  return true;
}

bool writeJson(element value, JsonStyle style, int depth, std::string& out) {
  switch (value.type()) {
    case element_type::OBJECT:
      return writeObject(value.get_object().value_unsafe(), style, depth, out);
    case element_type::ARRAY:
      return writeArray(value.get_array().value_unsafe(), style, depth, out);
    case element_type::STRING:
      writeString(value.get_string().value_unsafe(), style, out);
      return true;
    case element_type::INT64:
      return writeNumber(value.get_int64().value_unsafe(), out);
    case element_type::UINT64:
      return writeNumber(value.get_uint64().value_unsafe(), out);
    case element_type::DOUBLE:
      return writeNumber(value.get_double().value_unsafe(), out);
    case element_type::BOOL:
      out += value.get_bool().value_unsafe() ? "true" : "false";
      return true;
    case element_type::NULL_VALUE:
      out += "null";
      return true;
  }
  return false;
}

}  // namespace quorl::platform
