// SPDX-License-Identifier: GPL-3.0-or-later
// Gemini CLI: its own names for the events of a turn, and a Notification for a tool that
// waits for the user.
#include <algorithm>
#include <vector>

#include "sentences/agents/agent.h"
#include "sentences/agents/hook_words.h"
#include "sentences/json_fields.h"
#include "sentences/plain_text.h"
#include "sentences/spoken_words.h"

namespace quorlvox::agents {
namespace {

using sentences::memberAt;
using sentences::oneLine;
using sentences::stringAt;

std::optional<std::string> afterAgent(element hook, const SentenceRules& rules,
                                      const std::string& agent) {
  return done(hook, rules, agent, "prompt_response");
}

// Gemini's own tools by the names it shows them under, where those differ from the words of
// the tool's name.
struct ToolWords {
  std::string_view name;
  std::string_view said;
};
constexpr ToolWords kToolWords[] = {
    {"run_shell_command", "Shell"},      {"replace", "Edit"},
    {"glob", "Find Files"},              {"grep_search", "Search Text"},
    {"search_file_content", "Search Text"}, {"list_directory", "Read Folder"},
    {"google_web_search", "Google Search"}, {"ask_user", "Ask User"},
};

std::string geminiToolOf(element hook) {
  const std::string_view name = stringAt(hook, "tool_name").value_or("");
  for (const ToolWords& tool : kToolWords) {
    if (tool.name == name) return std::string(tool.said);
  }
  return toolOf(hook);
}

std::optional<std::string> beforeTool(element hook, const SentenceRules&,
                                      const std::string& agent) {
  if (!stringAt(hook, "tool_name")) return std::nullopt;
  return agent + " uses " + geminiToolOf(hook);
}

std::optional<std::string> afterTool(element hook, const SentenceRules&, const std::string&) {
  if (!stringAt(hook, "tool_name")) return std::nullopt;
  return geminiToolOf(hook) + " done";
}

// The programs a shell command runs, as Gemini names them ("git, grep"), said as "git and
// grep"; empty when it names none that is a plain program name.
std::string programsOf(std::string_view rootCommand) {
  std::vector<std::string> programs;
  while (!rootCommand.empty()) {
    const std::size_t comma = std::min(rootCommand.find(','), rootCommand.size());
    std::string_view program = rootCommand.substr(0, comma);
    rootCommand.remove_prefix(std::min(comma + 1, rootCommand.size()));
    while (program.starts_with(' ')) program.remove_prefix(1);
    while (program.ends_with(' ')) program.remove_suffix(1);
    const bool plain = !program.empty() && program.size() <= 40 &&
                       std::all_of(program.begin(), program.end(), [](char c) {
                         return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
                                c == '+';
                       });
    // Gemini's own words for what it could not name, and for a redirection.
    if (!plain || program == "redirection" || program == "shell") continue;
    programs.emplace_back(program);
  }
  std::string said;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    if (i > 0) said += i + 1 == programs.size() ? " and " : ", ";
    said += programs[i];
  }
  return said;
}

// A tool waiting for the user's yes comes as a Notification whose details say what waits:
// a shell command, an MCP server's tool, a file edit, a fetch or another tool, a question,
// a plan.
std::optional<std::string> geminiNotification(element hook, const SentenceRules& rules,
                                              const std::string& agent) {
  if (stringAt(hook, "notification_type") != "ToolPermission") {
    return notification(hook, rules, agent);
  }
  element details;
  if (hook["details"].get(details) != simdjson::SUCCESS) details = hook;
  const std::string_view type = stringAt(details, "type").value_or("");
  if (type == "ask_user") return question(details, rules, agent);
  if (type == "exit_plan_mode") return planReady(agent);
  std::string what;
  if (type == "exec") {
    const std::string programs = programsOf(stringAt(details, "rootCommand").value_or(""));
    what = programs.empty() ? "run a shell command" : "run " + programs;
  } else if (type == "mcp") {
    std::string_view tool = stringAt(details, "toolDisplayName").value_or("");
    if (tool.empty()) tool = stringAt(details, "toolName").value_or("");
    const std::string said = sentences::speakableToolName(tool);
    if (!said.empty()) what = "use " + said;
  } else if (type == "edit") {
    const std::string file = oneLine(stringAt(details, "fileName").value_or(""));
    if (!file.empty()) what = "edit " + file;
  } else if (type == "info") {
    // A web fetch names its pages; any other tool is in the title ("Confirm: Google Search").
    const std::string_view title = stringAt(details, "title").value_or("");
    if (memberAt(details, "urls") || title == "Confirm Web Fetch") {
      what = "fetch a web page";
    } else if (title.starts_with("Confirm: ") && title.size() > 9) {
      what = "use " + oneLine(title.substr(9));
    }
  }
  return agent + " asks to " + (what.empty() ? "use a tool" : what);
}

constexpr std::string_view kWaitingTypes[] = {"ToolPermission"};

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
     .waitingTypes = kWaitingTypes},
    {.event = "SessionStart", .mood = "calm", .words = sessionStart},
    {.event = "SessionEnd", .mood = "calm", .words = sessionEnd},
    {.event = "BeforeAgent", .mood = "", .words = promptSubmit, .chatty = true},
    {.event = "BeforeTool", .mood = "", .words = beforeTool, .chatty = true},
    {.event = "AfterTool", .mood = "", .words = afterTool},
    {.event = "PreCompress", .mood = "", .words = preCompact},
};

constexpr std::string_view kOwnEvents[] = {"BeforeAgent",         "AfterAgent", "BeforeModel",
                                           "AfterModel",          "BeforeTool", "AfterTool",
                                           "BeforeToolSelection", "PreCompress"};
constexpr std::string_view kPermissionAnswers[] = {"AfterTool", "AfterAgent", "BeforeAgent",
                                                   "SessionEnd"};
constexpr std::string_view kToolEvents[] = {"BeforeTool", "AfterTool"};
constexpr std::string_view kFinalMessage[] = {"prompt_response"};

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
    .finalMessage = kFinalMessage,
    .eventsDescription =
        "The Gemini CLI hook events that are spoken: AfterAgent (\"Gemini is done\") and\n"
        "Notification (\"Gemini asks to run git\", \"Gemini has a question\"). Also known:\n"
        "SessionStart, SessionEnd, BeforeAgent (\"Gemini is on it\"), BeforeTool (\"Gemini uses\n"
        "Shell\"), AfterTool (\"... done\") and PreCompress.",
};

}  // namespace quorlvox::agents
