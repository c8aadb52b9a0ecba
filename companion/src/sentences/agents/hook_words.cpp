// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/agents/hook_words.h"

#include <vector>

#include "ear/ear_text.h"
#include "sentences/final_message.h"
#include "sentences/json_fields.h"
#include "sentences/plain_text.h"
#include "sentences/spoken_words.h"

namespace quorlvox::agents {

using sentences::earText;
using sentences::gistOf;
using sentences::oneLine;
using sentences::speakableName;
using sentences::speakableToolName;
using sentences::stringAt;

std::string toolOf(element hook) {
  // A missing `tool_name` goes in as an empty string, so no name and a name without speakable
  // words both end at "a tool"; callers can join the result into a sentence without testing it.
  std::string tool = speakableToolName(stringAt(hook, "tool_name").value_or(""));
  return tool.empty() ? "a tool" : tool;
}

// The caller picks the member that holds the last message, since agents name it differently. The
// result is never empty, so an event worded through here is always told.
std::string done(element hook, const SentenceRules& rules, const std::string& agent,
                 const char* message) {
  std::string text = agent + " is done";
  if (rules.summary) {
    std::string gist = gistOf(stringAt(hook, message).value_or(""));
    // The full stop comes with the gist, so a missing or empty last message leaves just "Claude is
    // done".
    if (!gist.empty()) text += ". " + gist;
  }
  return text;
}

namespace {

// A question's header that is said as it is: a short label ("Database", "Auth method").
constexpr std::size_t kShortHeader = 30;

}  // namespace

std::string question(element toolInput, const SentenceRules& rules, const std::string& agent) {
  std::vector<element> questions;
  // A missing `questions`, or one that is not an array, leaves the vector empty and is told like a
  // single question.
  if (simdjson::dom::array list; toolInput["questions"].get_array().get(list) == simdjson::SUCCESS) {
    for (element item : list) {
      // The count spoken is of objects only: a list of two objects and a number gives "has 2
      // questions".
      if (item.is_object()) questions.push_back(item);
    }
  }
  std::string text = agent + (questions.size() > 1
                                  ? " has " + std::to_string(questions.size()) + " questions"
                                  : " has a question");
  // Must stay ahead of the reads below, which take questions[0] and would join an empty list of
  // headers after a colon.
  if (questions.empty()) return text;
  if (rules.questionText) {
    // Only the first question is read out, even after a count: "Claude has 2 questions: Which
    // database?"
    const std::string asked = oneLine(earText(stringAt(questions[0], "question").value_or("")));
    return asked.empty() ? text : text + ": " + asked;
  }
  std::vector<std::string> headers;
  for (element item : questions) {
    std::string header = oneLine(earText(stringAt(item, "header").value_or("")));
    // One header that is empty or over 30 bytes drops them all, so the listener never hears a
    // partial list. `text` has no colon yet at this point and can be returned as it stands.
    if (header.empty() || header.size() > kShortHeader) return text;
    headers.push_back(std::move(header));
  }
  text += ": ";
  for (std::size_t i = 0; i < headers.size(); ++i) {
    // The last header is joined with "and", those between with commas: three give "Database, Auth
    // method and Region", two give "Database and Region".
    if (i > 0) text += i + 1 == headers.size() ? " and " : ", ";
    text += headers[i];
  }
  return text;
}

std::string planReady(const std::string& agent) { return agent + "'s plan is ready"; }

std::optional<std::string> stop(element hook, const SentenceRules& rules,
                                const std::string& agent) {
  // Codex's `notify` payload names its members with dashes.
  return done(hook, rules, agent,
              stringAt(hook, "type") ? "last-assistant-message" : "last_assistant_message");
}

std::optional<std::string> notification(element hook, const SentenceRules&,
                                        const std::string& agent) {
  std::string message = oneLine(earText(stringAt(hook, "message").value_or("")));
  return message.empty() ? agent + " needs your attention" : message;
}

std::optional<std::string> permissionRequest(element hook, const SentenceRules& rules,
                                             const std::string& agent) {
  // The raw name is compared here, before toolOf turns it into words, because these two tools ask
  // something of the user rather than for leave to run.
  const std::string_view tool = stringAt(hook, "tool_name").value_or("");
  if (tool == "AskUserQuestion") {
    element input;
    // Without a `tool_input` the payload itself is searched for `questions`; if it has none
    // either, the sentence is "has a question".
    if (hook["tool_input"].get(input) != simdjson::SUCCESS) input = hook;
    return question(input, rules, agent);
  }
  if (tool == "ExitPlanMode") return planReady(agent);
  return agent + " asks to use " + toolOf(hook);
}

std::optional<std::string> subagentStop(element hook, const SentenceRules&,
                                        const std::string& agent) {
  std::string kind = speakableName(stringAt(hook, "agent_type").value_or(""));
  return agent + "'s " + (kind.empty() ? "subagent" : kind + " agent") + " is done";
}

std::optional<std::string> sessionStart(element hook, const SentenceRules&,
                                        const std::string& agent) {
  // After /clear or a compaction the session goes on: nothing new to tell.
  std::optional<std::string_view> source = stringAt(hook, "source");
  // A payload without a source counts as a fresh start. The test for none comes first because the
  // lines after it dereference `source`.
  if (!source || *source == "startup") return agent + " session started";
  if (*source == "resume") return agent + " session resumed";
  return std::nullopt;
}

std::optional<std::string> sessionEnd(element hook, const SentenceRules&,
                                      const std::string& agent) {
  // /clear ends a session only to start the next one at once.
  if (stringAt(hook, "reason") == "clear") return std::nullopt;
  // A payload without a reason gets here too, as an empty optional is unequal to "clear".
  return agent + " session ended";
}

std::optional<std::string> promptSubmit(element, const SentenceRules&, const std::string& agent) {
  return agent + " is on it";
}

std::optional<std::string> toolStart(element hook, const SentenceRules&, const std::string& agent) {
  // Tested here because toolOf would turn a missing name into "a tool" and the event would be
  // spoken instead of staying quiet.
  if (!stringAt(hook, "tool_name")) return std::nullopt;
  return agent + " uses " + toolOf(hook);
}

std::optional<std::string> toolDone(element hook, const SentenceRules&, const std::string&) {
  if (!stringAt(hook, "tool_name")) return std::nullopt;
  return toolOf(hook) + " done";
}

std::optional<std::string> preCompact(element, const SentenceRules&, const std::string& agent) {
  return agent + " is compacting the conversation";
}

}  // namespace quorlvox::agents
