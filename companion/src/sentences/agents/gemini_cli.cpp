// SPDX-License-Identifier: GPL-3.0-or-later
// Gemini CLI: its own names for the events of a turn, and a Notification for a tool that
// waits for the user.
#include "sentences/agents/agent.h"
#include "sentences/agents/hook_words.h"
#include "sentences/json_fields.h"
#include "sentences/spoken_words.h"

namespace quorlvox::agents {
namespace {

using sentences::oneLine;
using sentences::stringAt;

std::optional<std::string> afterAgent(element hook, const SentenceRules& rules,
                                      const std::string& agent) {
  return done(hook, rules, agent, "prompt_response");
}

// A tool waiting for the user's yes comes as a Notification whose details say what waits:
// a shell command, an MCP server's tool, a file edit, a fetch.
std::optional<std::string> geminiNotification(element hook, const SentenceRules& rules,
                                              const std::string& agent) {
  if (stringAt(hook, "notification_type") != "ToolPermission") {
    return notification(hook, rules, agent);
  }
  element details;
  if (hook["details"].get(details) != simdjson::SUCCESS) details = hook;
  std::string_view type = stringAt(details, "type").value_or("");
  std::string what;
  if (type == "exec") {
    what = "use run_shell_command";
  } else if (type == "mcp") {
    what = "use " + sentences::speakableToolName(stringAt(details, "toolName").value_or(""));
  } else if (type == "edit") {
    what = "edit " + oneLine(stringAt(details, "fileName").value_or(""));
  } else if (type == "info") {
    what = "fetch a web page";
  }
  if (what == "use " || what == "edit ") what.clear();
  return agent + " asks to " + (what.empty() ? "use a tool" : what);
}

// By default Gemini being done, and a tool waiting for the user.
constexpr HookSentence kSentences[] = {
    {.event = "AfterAgent",
     .mood = "happy",
     .words = afterAgent,
     .spokenByDefault = true,
     .tellsDone = true},
    {.event = "Notification",
     .mood = "",
     .words = geminiNotification,
     .spokenByDefault = true,
     .permissionType = "ToolPermission"},
    {.event = "SessionStart", .mood = "calm", .words = sessionStart},
    {.event = "SessionEnd", .mood = "calm", .words = sessionEnd},
    {.event = "BeforeAgent", .mood = "", .words = promptSubmit, .chatty = true},
    {.event = "BeforeTool", .mood = "", .words = toolStart, .chatty = true},
    {.event = "AfterTool", .mood = "", .words = toolDone},
    {.event = "PreCompress", .mood = "", .words = preCompact},
};

constexpr std::string_view kOwnEvents[] = {"BeforeAgent",         "AfterAgent", "BeforeModel",
                                           "AfterModel",          "BeforeTool", "AfterTool",
                                           "BeforeToolSelection", "PreCompress"};
constexpr std::string_view kPermissionAnswers[] = {"AfterTool", "AfterAgent", "BeforeAgent",
                                                   "SessionEnd"};
constexpr std::string_view kToolEvents[] = {"BeforeTool", "AfterTool"};

}  // namespace

extern const Agent kGeminiCli;
constexpr Agent kGeminiCli{
    .key = "gemini",
    .name = "Gemini",
    .aProduct = "a Gemini CLI",
    .ownEvents = kOwnEvents,
    .transcriptFolder = "/.gemini/",
    .ownMember = "timestamp",
    .sentences = kSentences,
    .permissionAnswers = kPermissionAnswers,
    .toolEvents = kToolEvents,
    .doneEvent = "AfterAgent",
    .eventsDescription =
        "The Gemini CLI hook events that are spoken: AfterAgent (\"Gemini is done\") and\n"
        "Notification (\"Gemini asks to use run_shell_command\"). Also known: SessionStart,\n"
        "SessionEnd, BeforeAgent (\"Gemini is on it\"), BeforeTool (\"Gemini uses ...\"),\n"
        "AfterTool (\"... done\") and PreCompress.",
};

}  // namespace quorlvox::agents
