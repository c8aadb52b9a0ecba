// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "platform/json.h"
#include "platform/json_repair.h"

namespace quorl::platform {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Walks the strings of `value` in their order in the text (keys included), counting them
// in `ordinal`, and collects the data of those whose ordinals `wanted` lists (ascending).
void collectStrings(element value, const std::vector<std::size_t>& wanted, std::size_t& ordinal,
                    std::vector<const char*>& found) {
  const auto visit = [&](std::string_view text) {
    // The size of `found` doubles as the index of the next wanted ordinal, which works because
    // `wanted` ascends: with {1, 4}, string 1 is taken, then only 4 is compared.
    if (found.size() < wanted.size() && wanted[found.size()] == ordinal) {
      found.push_back(text.data());
    }
    ++ordinal;
  };
  switch (value.type()) {
    case element_type::OBJECT: {
      const simdjson::dom::object object = value.get_object().value_unsafe();
      for (const auto field : object) {
        // A key counts before its value, matching the order in which repairJson numbered the
        // strings.
        visit(field.key);
        collectStrings(field.value, wanted, ordinal, found);
      }
      break;
    }
    case element_type::ARRAY: {
      const simdjson::dom::array array = value.get_array().value_unsafe();
      for (const auto item : array) collectStrings(item, wanted, ordinal, found);
      break;
    }
    case element_type::STRING:
      visit(value.get_string().value_unsafe());
      break;
    default:
      break;
  }
}

}  // namespace

std::optional<simdjson::dom::element> parseJsonWith(simdjson::dom::parser& parser,
                                                    std::string_view bytes, bool padded) {
  element root;
  if (parser.parse(bytes.data(), bytes.size(), !padded).get(root)) return std::nullopt;
  const auto type = root.type();
  // simdjson also reads a lone scalar such as 42, which is refused here.
  if (type != element_type::OBJECT && type != element_type::ARRAY) return std::nullopt;
  return root;
}

std::optional<JsonDocument> parseJson(std::string_view bytes, bool padded) {
  auto parser = std::make_shared<simdjson::dom::parser>();
  auto root = parseJsonWith(*parser, bytes, padded);
  if (!root) return parseJsonBeyondSimdjson(bytes);
  // Moving the shared_ptr leaves the parser itself where it is, so the root stays valid.
  return JsonDocument{std::move(parser), *root};
}

std::optional<JsonDocument> parseJsonBeyondSimdjson(std::string_view bytes) {
  // Nothing that the rewriting changes can make bytes UTF-8.
  if (!simdjson::validate_utf8(bytes.data(), bytes.size())) return std::nullopt;
  auto repaired = repairJson(bytes);
  if (!repaired) return std::nullopt;
  auto parser = std::make_shared<simdjson::dom::parser>();
  // The repaired string promises no padding, so simdjson copies it. The tree's strings live in the
  // parser, and `repaired` may go at return.
  const auto root = parseJsonWith(*parser, repaired->text, false);
  if (!root) return std::nullopt;
  JsonDocument document{std::move(parser), *root};
  if (!repaired->numberStrings.empty()) {
    auto texts = std::make_shared<std::vector<const char*>>();
    std::size_t ordinal = 0;
    collectStrings(*root, repaired->numberStrings, ordinal, *texts);
    // Sorted by address for the binary search in isNumberText; std::less orders even unrelated
    // pointers.
    std::sort(texts->begin(), texts->end(), std::less<>());
    document.numberTexts = std::move(texts);
  }
  return document;
}

// Compares addresses, not characters: `text` must be the view taken from this document's tree. A
// copy gives false, and so does a genuine string "1e400" beside a number 1e400.
bool isNumberText(const JsonDocument& document, std::string_view text) {
  return document.numberTexts != nullptr &&
         std::binary_search(document.numberTexts->begin(), document.numberTexts->end(), text.data(),
                            std::less<>());
}

}  // namespace quorl::platform
