// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/final_messages.h"

#include <algorithm>

#include "platform/text.h"
#include "sentences/agents/registry.h"
#include "sentences/final_message.h"
#include "sentences/json_fields.h"
#include "sentences/spoken_words.h"

namespace quorlvox::sentences {
namespace {

bool sameName(std::string_view a, std::string_view b) {
  return quorl::platform::lowered(a) == quorl::platform::lowered(b);
}

// The text cut to at most `bytes` bytes, at a character's end (it is valid UTF-8).
std::string cutTo(std::string_view text, std::size_t bytes) {
  // The early return also keeps `text[bytes]` below within range. That byte is the first one left
  // out: if it continues a character, the cut moves back to where that character starts.
  if (text.size() <= bytes) return std::string(text);
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return std::string(text.substr(0, bytes));
}

}  // namespace

void keepFinalMessage(SentenceMemory& memory, const agents::Agent& table, std::string_view key,
                      simdjson::dom::element hook, const std::string& project, double now) {
  // The first member found ends the search even when its string is empty; later members are then
  // not tried.
  std::optional<std::string_view> text;
  for (std::string_view member : table.finalMessage) {
    if ((text = stringAt(hook, member))) break;
  }
  // Leaving before the erase is what lets a stop without a message keep the project's earlier one.
  if (!text || text->empty()) return;
  // Erasing and appending, rather than overwriting in place, keeps the list in order of arrival.
  // Both the removal from the front and the search from the back rely on that order.
  std::erase_if(memory.finalMessages,
                [&](const FinalMessage& kept) { return kept.project == project; });
  memory.finalMessages.push_back(FinalMessage{.agent = std::string(key),
                                              .project = project,
                                              .text = cutTo(*text, kMaxFinalMessageBytes),
                                              .when = now});
  while (memory.finalMessages.size() > kMaxFinalMessages) memory.finalMessages.pop_front();
}

std::optional<Sentence> finalMessageReading(const SentenceMemory& memory,
                                            std::string_view project) {
  // Searching from the back finds the newest first, which decides the result when `project` is
  // empty or several kept names match it.
  const auto found = std::find_if(
      memory.finalMessages.rbegin(), memory.finalMessages.rend(), [&](const FinalMessage& kept) {
        // Either form of the name matches, so "api_server" and "api server" find the same message.
        return project.empty() || sameName(kept.project, project) ||
               sameName(speakableName(kept.project), project);
      });
  if (found == memory.finalMessages.rend()) return std::nullopt;
  const std::string text = readableMessage(found->text);
  // A message can be kept and still leave nothing to say, for example when it is all code.
  if (text.empty()) return std::nullopt;
  const agents::Agent* agent =
      found->agent.empty() ? nullptr : &agents::tableOf(found->agent);
  std::string lead = std::string(agents::agentName(agent)) + "'s last message";
  // This must come before the project name is put in front, as index 0 would then be a letter of
  // that name.
  if (!agent) lead[0] = 'T';
  if (std::string name = speakableName(found->project); !name.empty()) lead = name + ": " + lead;
  Sentence sentence;
  sentence.kind = "read";
  sentence.agent = found->agent;
  sentence.project = found->project;
  sentence.logText = lead;
  sentence.text = lead + ". " + text;
  return sentence;
}

}  // namespace quorlvox::sentences
