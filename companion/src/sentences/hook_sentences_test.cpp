// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/hook_sentences.h"

#include <gtest/gtest.h>

#include "sentences/sentence_checks.h"

namespace quorlvox::sentences {
namespace {

// Codex CLI and Gemini CLI: the payloads as each sent them in a real turn (members cut
// to those that matter), in their agent's words and by their agent's list of events.
TEST(Sentences, CodexAndGeminiHooks) {
  // The members shared by the Codex cases, without the opening brace and with a trailing comma:
  // each case puts "{" before them and its own members and "}" after. No member names the agent
  // outright. The same SessionStart members come out as Codex after this prefix and as Gemini
  // after the other, so the prefix, with its transcript path, is what tells the agents apart; keep
  // the paths as they are.
  const std::string codex =
      R"("session_id":"s","turn_id":"t","transcript_path":"/home/me/.codex/sessions/r.jsonl",)";
  // Built like the Codex prefix, from two literals that the compiler joins, so the comma at the
  // end of the first is needed to keep the JSON valid.
  const std::string gemini =
      R"("session_id":"s","transcript_path":"/home/me/.gemini/tmp/proj/chats/s.jsonl",)"
      R"("timestamp":"2026-12-21T07:03:41.473Z",)";
  SentenceRules summary;
  summary.summary = true;
  SentenceRules chatty;
  // Inserted into the sets a default SentenceRules already holds, so events on by default stay on.
  // Codex's SessionStart and UserPromptSubmit are quiet under the defaults and spoken here, which
  // shows that the rules decide and not the table.
  chatty.agentEvents["codex"].insert(
      {"SessionStart", "UserPromptSubmit", "PreToolUse", "PostToolUse"});
  // Gemini has its own event names: BeforeAgent gives "is on it" as UserPromptSubmit does for
  // Codex, and BeforeTool gives "uses" as PreToolUse does. With SessionStart on, a start whose
  // source is "clear" still says nothing, as there the row itself yields no words.
  chatty.agentEvents["gemini"].insert(
      {"SessionStart", "SessionEnd", "BeforeAgent", "BeforeTool", "AfterTool", "PreCompress"});
  // Needed by the last case: an agent of no known kind has no list of its own and goes by the one
  // under "claude".
  chatty.agentEvents["claude"].insert("SessionStart");
  SentenceRules claudeOnly;
  // Clearing leaves the key in place with an empty set, so the agent is found but none of its
  // events is. Codex's Stop, spoken under the defaults, then gives no sentence, and neither does
  // the turn its notify program reports.
  claudeOnly.agentEvents["codex"].clear();
  claudeOnly.agentEvents["gemini"].clear();
  // Each case keeps a reference to its rules, not a copy, so the four rule sets must be declared
  // before the table and outlive it.
  const SentenceRules defaults;
  struct Case {
    std::string payload;
    Expected expected;
    const SentenceRules& rules;
  };
  // An expected text of nullptr means no sentence at all; the true after a mood means that the
  // agent waits for the user. The ToolPermission cases differ in "details": a rootCommand of "git,
  // grep, redirection" is said as "git and grep", as a redirection is no program. A
  // toolDisplayName wins over the toolName, which is otherwise said without its underscore:
  // "create issue". With no details the sentence falls back to "a tool".
  const Case cases[] = {
      {"{" + codex + R"("hook_event_name":"Stop","last_assistant_message":"Done. All good."})",
       {"Codex is done", "happy"},
       defaults},
      {"{" + codex + R"("hook_event_name":"Stop","last_assistant_message":"Done. All good."})",
       {"Codex is done. All good.", "happy"},
       summary},
      {"{" + codex + R"("hook_event_name":"SessionStart","source":"startup"})",
       {nullptr},
       defaults},
      {"{" + codex + R"("hook_event_name":"SessionStart","source":"startup"})",
       {"Codex session started", "calm"},
       chatty},
      {"{" + codex + R"("hook_event_name":"PermissionRequest","tool_name":"Bash"})",
       {"Codex asks to use Bash", "urgent", true},
       defaults},
      {"{" + codex + R"("hook_event_name":"UserPromptSubmit","prompt":"hi"})", {nullptr}, defaults},
      {"{" + codex + R"("hook_event_name":"UserPromptSubmit","prompt":"hi"})",
       {"Codex is on it"},
       chatty},
      {"{" + codex + R"("hook_event_name":"PreToolUse","tool_name":"Bash"})",
       {"Codex uses Bash"},
       chatty},
      {"{" + codex + R"("hook_event_name":"Stop"})", {nullptr}, claudeOnly},
      // Codex's notify program: a turn complete is Codex being done.
      {R"({"type":"agent-turn-complete","thread-id":"s","turn-id":"t","cwd":"/home/me/proj",
           "input-messages":["hi"],"last-assistant-message":"Fixed. Really."})",
       {"Codex is done. Fixed.", "happy"},
       summary},
      {R"({"type":"agent-turn-complete","thread-id":"s"})", {nullptr}, claudeOnly},
      {"{" + gemini +
           R"("hook_event_name":"AfterAgent","prompt":"p","prompt_response":"Okay. I updated the docs.","stop_hook_active":false})",
       {"Gemini is done. I updated the docs.", "happy"},
       summary},
      {"{" + gemini + R"("hook_event_name":"AfterAgent"})",
       {"Gemini is done", "happy"},
       defaults},
      {"{" + gemini +
           R"("hook_event_name":"Notification","notification_type":"ToolPermission",
               "message":"Tool Confirm Shell Command requires execution",
               "details":{"type":"exec","title":"Confirm Shell Command","command":"touch x","rootCommand":"touch"}})",
       {"Gemini asks to run touch", "urgent", true},
       defaults},
      {"{" + gemini +
           R"("hook_event_name":"Notification","notification_type":"ToolPermission",
               "details":{"type":"exec","title":"Confirm Shell Command","command":"git log | grep x > o",
                          "rootCommand":"git, grep, redirection"}})",
       {"Gemini asks to run git and grep", "urgent", true},
       defaults},
      {"{" + gemini +
           R"("hook_event_name":"Notification","notification_type":"ToolPermission",
               "details":{"type":"exec","rootCommand":"shell command"}})",
       {"Gemini asks to run a shell command", "urgent", true},
       defaults},
      {"{" + gemini +
           R"("hook_event_name":"Notification","notification_type":"ToolPermission",
               "details":{"type":"mcp","toolName":"create_issue","serverName":"github"}})",
       {"Gemini asks to use create issue", "urgent", true},
       defaults},
      {"{" + gemini +
           R"("hook_event_name":"Notification","notification_type":"ToolPermission",
               "details":{"type":"mcp","toolName":"create_issue","toolDisplayName":"Create Issue"}})",
       {"Gemini asks to use Create Issue", "urgent", true},
       defaults},
      {"{" + gemini +
           R"("hook_event_name":"Notification","notification_type":"ToolPermission",
               "details":{"type":"info","title":"Confirm Web Fetch","urls":["https://x.org"]}})",
       {"Gemini asks to fetch a web page", "urgent", true},
       defaults},
      {"{" + gemini +
           R"("hook_event_name":"Notification","notification_type":"ToolPermission",
               "details":{"type":"info","title":"Confirm: Google Search","prompt":"..."}})",
       {"Gemini asks to use Google Search", "urgent", true},
       defaults},
      {"{" + gemini +
           R"("hook_event_name":"Notification","notification_type":"ToolPermission",
               "message":"Tool Ask User requires confirmation","details":{"type":"ask_user","title":"Ask User"}})",
       {"Gemini has a question", "urgent", true},
       defaults},
      {"{" + gemini +
           R"("hook_event_name":"Notification","notification_type":"ToolPermission",
               "details":{"type":"exit_plan_mode","title":"Plan Approval"}})",
       {"Gemini's plan is ready", "urgent", true},
       defaults},
      {"{" + gemini +
           R"("hook_event_name":"Notification","notification_type":"ToolPermission",
               "details":{"type":"edit","fileName":"main.c","newContent":"int x;"}})",
       {"Gemini asks to edit main.c", "urgent", true},
       defaults},
      {"{" + gemini + R"("hook_event_name":"Notification","notification_type":"ToolPermission"})",
       {"Gemini asks to use a tool", "urgent", true},
       defaults},
      {"{" + gemini + R"("hook_event_name":"SessionStart","source":"startup"})",
       {nullptr},
       defaults},
      {"{" + gemini + R"("hook_event_name":"SessionStart","source":"startup"})",
       {"Gemini session started", "calm"},
       chatty},
      {"{" + gemini + R"("hook_event_name":"SessionStart","source":"clear"})", {nullptr}, chatty},
      {"{" + gemini + R"("hook_event_name":"SessionEnd","reason":"exit"})",
       {"Gemini session ended", "calm"},
       chatty},
      {"{" + gemini + R"("hook_event_name":"BeforeAgent","prompt":"hi"})", {nullptr}, defaults},
      {"{" + gemini + R"("hook_event_name":"BeforeAgent","prompt":"hi"})",
       {"Gemini is on it"},
       chatty},
      {"{" + gemini + R"("hook_event_name":"BeforeTool","tool_name":"run_shell_command"})",
       {"Gemini uses Shell"},
       chatty},
      {"{" + gemini + R"("hook_event_name":"BeforeTool","tool_name":"grep_search"})",
       {"Gemini uses Search Text"},
       chatty},
      {"{" + gemini + R"("hook_event_name":"AfterTool","tool_name":"read_file"})",
       {"read file done"},
       chatty},
      {"{" + gemini + R"("hook_event_name":"PreCompress","trigger":"auto"})",
       {"Gemini is compacting the conversation"},
       chatty},
      // Claude Code's names mean nothing from Gemini, and Gemini's nothing from Claude.
      {"{" + gemini + R"("hook_event_name":"Stop"})", {nullptr}, defaults},
      {R"({"hook_event_name":"Notification","transcript_path":"/home/me/.claude/p/s.jsonl",
           "notification_type":"permission_prompt","message":"Claude needs your permission"})",
       {"Claude needs your permission", "urgent", true},
       defaults},
      // An agent of no known kind speaks Claude Code's events as "the agent".
      {R"({"hook_event_name":"Stop","transcript_path":"/home/me/.qwen/s.json"})",
       {"The agent is done", "happy"},
       defaults},
      {R"({"hook_event_name":"SessionStart","transcript_path":"/home/me/.qwen/s.json"})",
       {"The agent session started", "calm"},
       chatty},
  };
  // Several payloads stand in the table twice with different rules, so a difference between their
  // results can come only from the rules.
  for (const Case& c : cases) expectSentence(hookEvent(c.payload), c.rules, c.expected);

  // The sentence carries its agent, for the voice log.
  EXPECT_EQ(once(hookEvent("{" + codex + R"("hook_event_name":"Stop"})"))->agent, "codex");
  // AfterAgent and not Stop, since Stop gives Gemini no sentence whose agent could be read.
  EXPECT_EQ(once(hookEvent("{" + gemini + R"("hook_event_name":"AfterAgent"})"))->agent, "gemini");
  // A payload with no transcript path counts as Claude Code's, unlike one with a path of no known
  // agent, which is spoken as "the agent".
  EXPECT_EQ(once(hookEvent(R"({"hook_event_name":"Stop"})"))->agent, "claude");
}

}  // namespace
}  // namespace quorlvox::sentences
