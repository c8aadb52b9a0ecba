// SPDX-License-Identifier: GPL-3.0-or-later
// A hook payload on its way to the wire: read as the hook command reads standard input,
// put in the event record, written as the compact text that quorl posts. The reader must
// agree with simdjson on every text simdjson reads, and with a plain reading of RFC 8259
// (json_reference) on every other. The text must read back to the payload's values, with
// no line feed and every "/" escaped, and sd-bus must take it as a message's string; the
// prompt-submit check must agree with the payload and with the posted record. The input
// also goes out as a say event's text, which sd-bus must take as well.
#include <simdjson.h>
#include <sys/socket.h>
#include <systemd/sd-bus.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "delivery/deliver_event.h"
#include "delivery/event_record.h"
#include "fuzz_check.h"
#include "json_reference.h"
#include "platform/json.h"
#include "platform/text.h"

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

// The rule for a prompt submit over a reference reading.
bool referencePromptSubmit(const quorl::fuzz::ReferenceValue& payload) {
  using Kind = quorl::fuzz::ReferenceValue::Kind;
  const quorl::fuzz::ReferenceValue* last = nullptr;
  for (std::size_t i = 0; i < payload.keys.size(); ++i) {
    if (payload.keys[i] == "hook_event_name") last = &payload.items[i];
  }
  return last != nullptr && last->kind == Kind::kString && last->text == kPromptSubmit;
}

const quorl::fuzz::ReferenceValue* member(const quorl::fuzz::ReferenceValue& object,
                                          std::string_view key) {
  for (std::size_t i = 0; i < object.keys.size(); ++i) {
    if (object.keys[i] == key) return &object.items[i];
  }
  return nullptr;
}

// sd-bus's own verdict on a text as the string of a message: it refuses what its UTF-8
// check refuses (noncharacters among them), and a NUL would cut the text short. The
// connection only needs to exist, not to reach a bus.
bool busTakesString(const std::string& text) {
  static sd_bus* const bus = [] {
    int ends[2];
    sd_bus* opened = nullptr;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0 ||
        sd_bus_new(&opened) < 0 || sd_bus_set_fd(opened, ends[0], ends[0]) < 0 ||
        sd_bus_start(opened) < 0) {
      quorl::fuzz::fail("no sd-bus connection to build messages on");
    }
    return opened;
  }();
  sd_bus_message* message = nullptr;
  if (sd_bus_message_new_signal(bus, &message, "/ai/quenlow/quorlvox", "ai.quenlow.quorlvox",
                                "event") < 0) {
    quorl::fuzz::fail("sd-bus makes no signal message");
  }
  const bool taken = sd_bus_message_append(message, "s", text.c_str()) >= 0;
  sd_bus_message_unref(message);
  return taken && text.find('\0') == std::string::npos;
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
  // Where simdjson reads the text, the document is simdjson's own.
  simdjson::dom::parser referenceParser;
  element payload;
  const bool simdjsonReads = !referenceParser.parse(simdjson::padded_string(input)).get(payload) &&
                             (payload.is_object() || payload.is_array());
  check(!simdjsonReads || hook.has_value(), "parseJson refuses what simdjson reads", input);
  check(!simdjsonReads || hook->numberTexts == nullptr,
        "parseJson keeps a number as text that simdjson reads", input);
  // Elsewhere, what RFC 8259 allows, up to a nesting depth near simdjson's limit.
  const auto reference = quorl::fuzz::referenceRead(input);
  if (reference && reference->depth < 1000) {
    check(hook.has_value(), "parseJson refuses a JSON object or array", input);
  }
  check(!hook || reference.has_value(), "parseJson accepts a bad payload", input);
  quorl::fuzz::ReferenceValue emptyObject;
  emptyObject.kind = quorl::fuzz::ReferenceValue::Kind::kObject;
  const quorl::fuzz::ReferenceValue& referencePayload = hook ? reference->value : emptyObject;
  if (!hook) {
    hook = platform::parseJson("{}");
    payload = hook->root;
  } else if (!simdjsonReads) {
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
  check(busTakesString(*wire), "sd-bus refuses the wire text", *wire);

  const auto readBack = quorl::fuzz::referenceRead(*wire);
  check(readBack.has_value(), "the wire text is no JSON", *wire);
  const auto* postedReference = member(readBack->value, "hook");
  check(
      postedReference != nullptr && quorl::fuzz::sameJsonValue(referencePayload, *postedReference),
      "the hook in the wire text differs from the payload as JSON reads it", *wire);
  check(quorl::fuzz::keysSortedAndUnique(readBack->value), "keys of the wire text out of order",
        *wire);
  const bool promptSubmit = delivery::isPromptSubmit(record);
  check(promptSubmit == referencePromptSubmit(referencePayload),
        "isPromptSubmit disagrees with a plain reading of the payload", input);

  delivery::EventRecord say;
  delivery::setValue(say, "cwd", std::string(kCwd));
  delivery::setValue(say, "time", kTime);
  delivery::setValue(say, "kind", std::string("say"));
  delivery::setValue(say, "text", platform::textFromBytes(input));
  const auto sayWire = delivery::eventJsonText(say);
  check(sayWire.has_value() && busTakesString(*sayWire), "sd-bus refuses a say event", input);

  // A number kept as its text is no number to simdjson; the rest reads back with it.
  if (hook->numberTexts != nullptr) return 0;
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

  check(promptSubmit == referencePromptSubmit(payload),
        "isPromptSubmit disagrees with the payload's last \"hook_event_name\"", input);
  check(promptSubmit == postedPromptSubmit(postedHook),
        "isPromptSubmit disagrees with the posted record", *wire);
  return 0;
}
