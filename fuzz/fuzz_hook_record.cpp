// A hook payload on its way to the wire: read as the hook command reads standard input,
// put in the event record, written as the compact text that quorl posts. The text must
// read back to the payload's values, with no line feed and every "/" escaped; the
// prompt-submit check must agree with the payload and with the posted record.
#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "delivery/deliver_event.h"
#include "delivery/event_record.h"
#include "fuzz_check.h"
#include "json_reference.h"
#include "platform/json.h"

namespace {

using quorl::fuzz::check;
using simdjson::dom::element;

// Slashes in the surrounding values as well, since a working directory always has them.
constexpr std::string_view kCwd = "/home/dev/src/quorl";
constexpr double kTime = 1766275200.125;
constexpr std::string_view kTerminal = "vscode/1.96";

constexpr std::string_view kPromptSubmit = "UserPromptSubmit";

// The rule for a prompt submit, read off a payload: an object whose "hook_event_name"
// is the string "UserPromptSubmit"; of a member given twice the last counts, as in the
// record that goes out.
bool referencePromptSubmit(element payload) {
  if (!payload.is_object()) return false;
  const simdjson::dom::object object = payload.get_object().value_unsafe();
  std::optional<element> last;
  for (const auto field : object) {
    if (field.key == "hook_event_name") last = field.value;
  }
  return last && last->is_string() && last->get_string().value_unsafe() == kPromptSubmit;
}

// The same rule as a reader of the posted record sees it, where keys are unique.
bool postedPromptSubmit(element hook) {
  std::string_view name;
  return hook.is_object() && !hook["hook_event_name"].get_string().get(name) &&
         name == kPromptSubmit;
}

bool isString(element value, std::string_view expected) {
  std::string_view text;
  return !value.get_string().get(text) && text == expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace delivery = quorl::delivery;
  namespace platform = quorl::platform;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // Standard input as the hook command has it: the bytes, then zeroed spare room.
  std::string storage(input);
  storage.append(simdjson::SIMDJSON_PADDING, '\0');
  const std::string_view bytes(storage.data(), size);
  auto hook = platform::parseJson(bytes, true);
  check(hook.has_value() == platform::parseJson(input).has_value(),
        "parseJson gives a different answer for padded and copied bytes", input);

  // The reader's rules: valid UTF-8, one object or array, only white space after it.
  simdjson::dom::parser referenceParser;
  element payload;
  const bool accepted = !referenceParser.parse(simdjson::padded_string(input)).get(payload) &&
                        (payload.is_object() || payload.is_array());
  check(hook.has_value() == accepted,
        accepted ? "parseJson refuses a JSON object or array" : "parseJson accepts a bad payload",
        input);
  if (!hook) {
    hook = platform::parseJson("{}");
    payload = hook->root;
  }

  delivery::EventRecord record;
  delivery::setValue(record, "cwd", std::string(kCwd));
  delivery::setValue(record, "time", kTime);
  delivery::setValue(record, "kind", std::string("claude"));
  delivery::setValue(record, "hook", *hook);
  delivery::setValue(record, "terminal", std::string(kTerminal));

  const auto wire = delivery::eventJsonText(record);
  check(wire.has_value(), "the writer refuses a record with a parsed payload", input);
  const auto facts = quorl::fuzz::scanJsonText(*wire);
  check(facts.lineFeeds == 0, "a raw line feed in the wire text", *wire);
  check(facts.whiteSpaceBetween == 0, "white space between tokens of the wire text", *wire);
  check(facts.rawSlashes == 0, "a \"/\" not written as \"\\/\" in the wire text", *wire);

  simdjson::dom::parser wireParser;
  element posted;
  const auto error = wireParser.parse(simdjson::padded_string(*wire)).get(posted);
  check(!error, "the wire text does not read back", *wire);
  check(posted.is_object() && posted.get_object().value_unsafe().size() == 5,
        "the wire text is not an object of the five record keys", *wire);
  check(quorl::fuzz::keysSortedAndUnique(posted), "keys of the wire text out of order", *wire);
  element value;
  check(!posted["cwd"].get(value) && isString(value, kCwd), "cwd changed", *wire);
  check(!posted["kind"].get(value) && isString(value, "claude"), "kind changed", *wire);
  check(!posted["terminal"].get(value) && isString(value, kTerminal), "terminal changed", *wire);
  double time = 0;
  check(!posted["time"].get_double().get(time) && time == kTime, "time changed", *wire);
  element postedHook;
  check(!posted["hook"].get(postedHook), "no hook in the wire text", *wire);
  check(quorl::fuzz::sameJsonValue(payload, postedHook),
        "the hook in the wire text differs from the payload", *wire);

  const bool promptSubmit = delivery::isPromptSubmit(record);
  check(promptSubmit == referencePromptSubmit(payload),
        "isPromptSubmit disagrees with the payload's last \"hook_event_name\"", input);
  check(promptSubmit == postedPromptSubmit(postedHook),
        "isPromptSubmit disagrees with the posted record", *wire);
  return 0;
}
