// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/sentences.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "project/project_name.h"
#include "sentences/final_messages.h"

namespace quorlvox::sentences {
namespace {

// Projects by the folder's name alone: the table needs no file system.
const ProjectFinder kLastFolder = [](std::string_view cwd) { return lastFolderName(cwd); };

std::string commandEvent(std::string_view fields) {
  return R"({"kind":"command","cwd":"/home/me/proj","terminal":"","time":1,)" +
         std::string(fields) + "}";
}

std::string hookEvent(std::string_view payload, std::string_view cwd = "/home/me/proj") {
  return R"({"kind":"claude","cwd":")" + std::string(cwd) + R"(","terminal":"","time":1,"hook":)" +
         std::string(payload) + "}";
}

std::optional<Sentence> once(const std::string& json, const SentenceRules& rules = {}) {
  SentenceMemory memory;
  return sentenceFor(json, rules, memory, 100, kLastFolder);
}

struct Expected {
  const char* text;  // nullptr: no sentence at all
  const char* mood = "";
  bool permission = false;
  const char* reason = "";  // why the sentence is not said; "": it is said
};

void expectSentence(const std::string& json, const SentenceRules& rules, const Expected& expected) {
  std::optional<Sentence> sentence = once(json, rules);
  if (!expected.text) {
    EXPECT_FALSE(sentence) << json << " said " << sentence->text;
    return;
  }
  ASSERT_TRUE(sentence) << json;
  EXPECT_EQ(sentence->text, expected.text) << json;
  EXPECT_EQ(sentence->mood, expected.mood) << json;
  EXPECT_EQ(sentence->permissionRequest, expected.permission) << json;
  EXPECT_EQ(speech::reasonName(sentence->reason), expected.reason) << json;
}

TEST(Sentences, Commands) {
  SentenceRules noMinimum;
  SentenceRules tenSeconds;
  tenSeconds.minCommandSeconds = 10;
  SentenceRules interrupted;
  interrupted.speakInterrupted = true;
  SentenceRules neverMake;
  neverMake.neverCommands = {"make test"};
  SentenceRules always;
  always.durationFromSeconds = 0;
  always.speakInterrupted = true;
  struct Case {
    std::string fields;
    Expected expected;
    const SentenceRules& rules = SentenceRules{};
  };
  const SentenceRules defaults;
  const Case cases[] = {
      {R"("status":0,"seconds":43.2,"command":"make test -j8")",
       {"make test succeeded", "happy"},
       defaults},
      // How long it ran, from duration_from on (a minute by default), in whole minutes.
      {R"("status":0,"seconds":43.2,"command":"make test -j8")",
       {"make test succeeded in 43 seconds", "happy"},
       always},
      {R"("status":1,"seconds":59.4,"command":"npm test")", {"npm test failed", "sad"}, defaults},
      {R"("status":1,"seconds":60,"command":"npm test")",
       {"npm test failed after 1 minute", "sad"},
       defaults},
      {R"("status":130,"seconds":30,"command":"sleep 100")",
       {"sleep was interrupted after 30 seconds", "calm"},
       always},
      {R"("status":139,"seconds":12,"command":"./a.out")",
       {"a.out crashed after 12 seconds", "sad"},
       always},
      {R"("status":2,"seconds":125,"command":"cargo build")",
       {"cargo build failed after 2 minutes", "sad"},
       defaults},
      // Ctrl-C: the one who pressed it is at that terminal.
      {R"("status":130,"seconds":30,"command":"sleep 100")", {nullptr}, defaults},
      {R"("status":130,"seconds":30,"command":"sleep 100")",
       {"sleep was interrupted", "calm"},
       interrupted},
      {R"("status":137,"seconds":3600,"command":"./server")",
       {"server was killed after 1 hour", "sad"},
       defaults},
      {R"("status":139,"seconds":12,"command":"./a.out")",
       {"a.out crashed", "sad"},
       defaults},
      {R"("status":143,"seconds":12,"command":"./serve.py")",
       {"serve was stopped by signal 15", "sad"},
       defaults},
      // Statuses that say more than "failed" are said; the others are not.
      {R"("status":127,"seconds":12,"command":"mkae")", {"mkae was not found", "sad"}, defaults},
      {R"("status":126,"seconds":12,"command":"./run.sh")",
       {"run is not executable", "sad"},
       defaults},
      {R"("status":129,"seconds":10,"command":"x")",
       {"x was stopped by signal 1", "sad"},
       defaults},
      {R"("status":192,"seconds":10,"command":"x")",
       {"x was stopped by signal 64", "sad"},
       defaults},
      {R"("status":255,"seconds":10,"command":"ssh-add")",
       {"ssh add failed", "sad"},
       defaults},
      {R"("status":128,"seconds":10,"command":"x")",
       {"x failed", "sad"},
       defaults},
      {R"("status":-1,"seconds":10,"command":"x")", {"x failed", "sad"}, defaults},
      {R"("status":0,"seconds":12,"command":"sudo apt-get upgrade")",
       {"apt get upgrade succeeded", "happy"},
       defaults},
      {R"("status":0,"seconds":12)", {"the command succeeded", "happy"}, defaults},
      {R"("status":0,"seconds":12,"command":"")",
       {"the command succeeded", "happy"},
       defaults},
      {R"("seconds":12,"command":"make")", {"make finished"}, defaults},
      // The words that name the command: the deciding one, a script by its name.
      {R"("status":2,"seconds":40,"command":"cd build && make -j8")",
       {"make failed", "sad"},
       defaults},
      {R"("status":0,"seconds":40,"command":"npm run build")",
       {"npm run build succeeded", "happy"},
       defaults},
      {R"("status":0,"seconds":40,"command":"python3 etl.py --day 3")",
       {"etl succeeded", "happy"},
       defaults},
      {R"("status":1,"seconds":40,"command":"./sync.sh")",
       {"sync failed", "sad"},
       defaults},
      {R"("status":0,"seconds":40,"command":"make 2>&1 | tee build.log")",
       {"make succeeded", "happy"},
       defaults},
      // What the shell chose to send is said; a threshold of quorlvox's own keeps the
      // sentence for the voice log only.
      {R"("status":0,"seconds":4,"command":"make")",
       {"make succeeded", "happy"},
       defaults},
      {R"("status":0,"seconds":9.99,"command":"make")",
       {"make succeeded", "happy", false, "below threshold"},
       tenSeconds},
      {R"("status":0,"seconds":10,"command":"make")",
       {"make succeeded", "happy"},
       tenSeconds},
      {R"("status":1,"command":"make")",
       {"make failed", "sad", false, "below threshold"},
       tenSeconds},
      {R"("status":0,"seconds":0.2,"command":"make")",
       {"make succeeded", "happy"},
       noMinimum},
      {R"("status":0,"seconds":-5,"command":"make")",
       {"make succeeded", "happy"},
       noMinimum},
      // Never spoken: by program, by program and subcommand, through a wrapper.
      {R"("status":0,"seconds":3000,"command":"vim notes.txt")", {nullptr}, defaults},
      {R"("status":0,"seconds":3000,"command":"sudo vim /etc/hosts")", {nullptr}, defaults},
      {R"("status":0,"seconds":3000,"command":"/usr/bin/ssh host")", {nullptr}, defaults},
      {R"("status":0,"seconds":60,"command":"git commit")", {nullptr}, defaults},
      {R"("status":0,"seconds":60,"command":"git push")",
       {"git push succeeded in 1 minute", "happy"},
       defaults},
      {R"("status":0,"seconds":60,"command":"make test")", {nullptr}, neverMake},
      {R"("status":0,"seconds":60,"command":"make all")",
       {"make all succeeded in 1 minute", "happy"},
       neverMake},
      {R"("status":0,"seconds":60,"command":"vim notes.txt")",
       {"vim succeeded in 1 minute", "happy"},
       neverMake},
  };
  for (const Case& c : cases) expectSentence(commandEvent(c.fields), c.rules, c.expected);
}

TEST(Sentences, ClaudeCodeHooks) {
  SentenceRules summary;
  summary.summary = true;
  SentenceRules chatty;
  chatty.agentEvents["claude"].insert(
      {"UserPromptSubmit", "PreToolUse", "PostToolUse", "PreCompact"});
  SentenceRules noStop;
  noStop.agentEvents["claude"].erase("Stop");
  SentenceRules more;
  more.agentEvents["claude"].insert({"PostToolUseFailure", "SubagentStop", "SessionStart",
                                     "SessionEnd", "TaskCompleted", "TeammateIdle",
                                     "PermissionDenied", "ElicitationResult"});
  SentenceRules questionText;
  questionText.questionText = true;
  const SentenceRules defaults;
  struct Case {
    const char* payload;
    Expected expected;
    const SentenceRules& rules;
  };
  const Case cases[] = {
      {R"({"hook_event_name":"Stop","session_id":"s","cwd":"/home/me/proj","stop_hook_active":false,
           "last_assistant_message":"I fixed it. Tests pass."})",
       {"Claude is done", "happy"},
       defaults},
      {R"({"hook_event_name":"Stop","last_assistant_message":"## Done\n\nI fixed it. Tests pass."})",
       {"Claude is done. I fixed it.", "happy"},
       summary},
      {R"json({"hook_event_name":"Stop","last_assistant_message":"Fixed `parse()` in src/cli/args.cpp, see https://x.org/a/b. More."})json",
       {"Claude is done. Fixed parse() in args.cpp, see x.org.", "happy"},
       summary},
      {R"({"hook_event_name":"Stop","last_assistant_message":"I'll summarize.\n\n## Summary\n\n- Added the cache.\n- Tests pass."})",
       {"Claude is done. Added the cache.", "happy"},
       summary},
      {R"({"hook_event_name":"Stop"})", {"Claude is done", "happy"}, summary},
      {R"({"hook_event_name":"Stop"})", {nullptr}, noStop},
      {R"({"hook_event_name":"StopFailure","error":"rate_limit","error_details":"429 Too Many Requests"})",
       {"Claude stopped with an error: rate limit", "sad"},
       defaults},
      {R"({"hook_event_name":"StopFailure","error_type":"server_error","error_message":"Overloaded"})",
       {"Claude stopped with an error: server error", "sad"},
       defaults},
      {R"({"hook_event_name":"StopFailure","error":"API Error: 500 {\"type\":\"error\"}"})",
       {"Claude stopped with an error", "sad"},
       defaults},
      {R"({"hook_event_name":"StopFailure"})",
       {"Claude stopped with an error", "sad"},
       defaults},
      // Claude's idle prompt needs nothing of the user: Claude being done did, or the user
      // interrupted the turn.
      {R"({"hook_event_name":"Notification","message":"Claude is waiting for your input",
           "notification_type":"idle_prompt"})",
       {"Claude is waiting for your input", "", false, "needs nothing"},
       defaults},
      {R"({"hook_event_name":"Notification","message":"Claude needs your permission to use Bash",
           "notification_type":"permission_prompt"})",
       {"Claude needs your permission to use Bash", "urgent", true},
       defaults},
      {R"({"hook_event_name":"Notification","message":"  two\nlines  "})",
       {"two lines"},
       defaults},
      {R"({"hook_event_name":"Notification"})", {"Claude needs your attention"}, defaults},
      // Notices by what they need: those that block are urgent, those that do not are not
      // said (the voice log tells why), one of a type not known yet is said as before.
      {R"({"hook_event_name":"Notification","message":"Claude Code needs your approval for the plan",
           "notification_type":"permission_prompt"})",
       {"Claude Code needs your approval for the plan", "urgent", true},
       defaults},
      {R"({"hook_event_name":"Notification","message":"MCP server github requests your input",
           "notification_type":"elicitation_dialog"})",
       {"MCP server github requests your input", "urgent", true},
       defaults},
      {R"({"hook_event_name":"Notification","message":"Open the page to sign in",
           "notification_type":"elicitation_url_dialog"})",
       {"Open the page to sign in", "urgent", true},
       defaults},
      {R"({"hook_event_name":"Notification","message":"An agent needs your input",
           "notification_type":"agent_needs_input"})",
       {"An agent needs your input", "urgent", true},
       defaults},
      {R"({"hook_event_name":"Notification","message":"Authentication successful",
           "notification_type":"auth_success"})",
       {"Authentication successful", "", false, "needs nothing"},
       defaults},
      {R"({"hook_event_name":"Notification","message":"MCP server github: elicitation completed",
           "notification_type":"elicitation_complete"})",
       {"MCP server github: elicitation completed", "", false, "needs nothing"},
       defaults},
      {R"({"hook_event_name":"Notification","message":"Response sent",
           "notification_type":"elicitation_response"})",
       {"Response sent", "", false, "needs nothing"},
       defaults},
      {R"({"hook_event_name":"Notification","message":"Agent researcher completed",
           "notification_type":"agent_completed"})",
       {"Agent researcher completed", "", false, "needs nothing"},
       defaults},
      {R"({"hook_event_name":"Notification","message":"Something new happened",
           "notification_type":"something_new"})",
       {"Something new happened"},
       defaults},
      {R"({"hook_event_name":"PermissionRequest","tool_name":"Bash","tool_input":{"command":"rm -rf x"}})",
       {"Claude asks to use Bash", "urgent", true},
       defaults},
      {R"({"hook_event_name":"PermissionRequest","tool_name":"mcp__github__create_pull_request"})",
       {"Claude asks to use github create pull request", "urgent", true},
       defaults},
      {R"({"hook_event_name":"PermissionRequest"})",
       {"Claude asks to use a tool", "urgent", true},
       defaults},
      // A question (AskUserQuestion) and a plan (ExitPlanMode), as Claude Code 2.1.353 asks
      // them.
      {R"({"hook_event_name":"PermissionRequest","permission_mode":"default",
           "effort":{"level":"medium"},"tool_name":"AskUserQuestion","tool_input":{"questions":[
           {"question":"Which database should the cache use?","header":"Database",
            "options":[{"label":"Redis","description":"fast"}],"multiSelect":false}]}})",
       {"Claude has a question: Database", "urgent", true},
       defaults},
      {R"({"hook_event_name":"PermissionRequest","tool_name":"AskUserQuestion","tool_input":{
           "questions":[{"question":"Which database?","header":"Database"},
                        {"question":"How large?","header":"Size"},
                        {"question":"Where?","header":"Region"}]}})",
       {"Claude has 3 questions: Database, Size and Region", "urgent", true},
       defaults},
      {R"({"hook_event_name":"PermissionRequest","tool_name":"AskUserQuestion","tool_input":{
           "questions":[{"question":"Which database?",
                         "header":"A header far longer than a chip would show"}]}})",
       {"Claude has a question", "urgent", true},
       defaults},
      {R"({"hook_event_name":"PermissionRequest","tool_name":"AskUserQuestion","tool_input":{
           "questions":[{"question":"Which database should `cache.ts` use?","header":"Database"}]}})",
       {"Claude has a question: Which database should cache.ts use?", "urgent", true},
       questionText},
      {R"({"hook_event_name":"PermissionRequest","tool_name":"AskUserQuestion"})",
       {"Claude has a question", "urgent", true},
       defaults},
      {R"({"hook_event_name":"PermissionRequest","permission_mode":"plan","tool_name":"ExitPlanMode",
           "tool_input":{}})",
       {"Claude's plan is ready", "urgent", true},
       defaults},
      {R"({"hook_event_name":"PermissionRequest","permission_mode":"plan","tool_name":"ExitPlanMode",
           "tool_input":{"plan":"# Plan\n1. Add a client","planFilePath":"/home/me/.claude/plans/p.md"}})",
       {"Claude's plan is ready", "urgent", true},
       defaults},
      // An MCP server that asks the user for input waits as a permission does.
      {R"({"hook_event_name":"Elicitation","mcp_server_name":"github","message":"Your login?",
           "requested_schema":{"type":"object"},"mode":"form","elicitation_id":"e1"})",
       {"github asks for your input", "urgent", true},
       defaults},
      {R"({"hook_event_name":"Elicitation","mcp_server_name":"my_server","mode":"url",
           "url":"https://example.com/auth"})",
       {"my server asks you to open a web page", "urgent", true},
       defaults},
      {R"({"hook_event_name":"Elicitation","mcp_server_name":"github","message":"Your login?"})",
       {"github asks for your input: Your login?", "urgent", true},
       questionText},
      {R"({"hook_event_name":"Elicitation"})",
       {"an MCP server asks for your input", "urgent", true},
       defaults},
      // A message is said for the ear: paths to their last part, units as words.
      {R"json({"hook_event_name":"Notification","message":"Claude wants to edit /home/me/proj/src/app.ts (took 250ms)"})json",
       {"Claude wants to edit app.ts (took 250 milliseconds)"},
       defaults},
      // Off by default: nothing to act on, or Claude recovers by itself.
      {R"({"hook_event_name":"PostToolUseFailure","tool_name":"Bash"})", {nullptr}, defaults},
      {R"({"hook_event_name":"SubagentStop"})", {nullptr}, defaults},
      {R"({"hook_event_name":"SessionStart","source":"startup"})", {nullptr}, defaults},
      {R"({"hook_event_name":"SessionEnd","reason":"logout"})", {nullptr}, defaults},
      // Each can be turned on.
      {R"({"hook_event_name":"PostToolUseFailure","tool_name":"WebFetch","error":"timeout"})",
       {"Web Fetch failed", "sad"},
       more},
      {R"({"hook_event_name":"PostToolUseFailure","tool_name":"Bash","is_interrupt":true})",
       {nullptr},
       more},
      {R"({"hook_event_name":"PostToolUseFailure","tool_name":"Bash","is_interrupt":false})",
       {"Bash failed", "sad"},
       more},
      {R"({"hook_event_name":"SubagentStop","agent_type":"general-purpose"})",
       {"Claude's general purpose agent is done"},
       more},
      {R"({"hook_event_name":"SubagentStop"})", {"Claude's subagent is done"}, more},
      {R"({"hook_event_name":"SessionStart","source":"startup","model":"claude-x"})",
       {"Claude session started", "calm"},
       more},
      {R"({"hook_event_name":"SessionStart","source":"resume"})",
       {"Claude session resumed", "calm"},
       more},
      {R"({"hook_event_name":"SessionStart"})", {"Claude session started", "calm"}, more},
      {R"({"hook_event_name":"SessionStart","source":"clear"})", {nullptr}, more},
      {R"({"hook_event_name":"SessionStart","source":"compact"})", {nullptr}, more},
      {R"({"hook_event_name":"SessionEnd","reason":"prompt_input_exit"})",
       {"Claude session ended", "calm"},
       more},
      {R"({"hook_event_name":"SessionEnd","reason":"logout"})",
       {"Claude session ended", "calm"},
       more},
      {R"({"hook_event_name":"SessionEnd","reason":"clear"})", {nullptr}, more},
      // Off unless the settings name them.
      {R"({"hook_event_name":"UserPromptSubmit","prompt":"hi"})", {nullptr}, defaults},
      {R"({"hook_event_name":"PreToolUse","tool_name":"Read"})", {nullptr}, defaults},
      {R"({"hook_event_name":"UserPromptSubmit","prompt":"hi"})",
       {"Claude is on it"},
       chatty},
      {R"({"hook_event_name":"PreToolUse","tool_name":"TodoWrite"})",
       {"Claude uses Todo Write"},
       chatty},
      {R"({"hook_event_name":"PostToolUse","tool_name":"Edit"})", {"Edit done"}, chatty},
      {R"({"hook_event_name":"PreCompact","trigger":"auto"})",
       {"Claude is compacting the conversation"},
       chatty},
      // The tool events that the plugin sends trimmed (no tool input, maybe no tool) say
      // the tool they name, and nothing without one.
      {R"({"session_id":"s","hook_event_name":"PreToolUse","tool_name":"Bash"})",
       {"Claude uses Bash"},
       chatty},
      {R"({"session_id":"s","hook_event_name":"PreToolUse"})", {nullptr}, chatty},
      {R"({"session_id":"s","hook_event_name":"PostToolUse"})", {nullptr}, chatty},
      // Agent teams, auto mode and MCP answers: off by default, each with its sentence.
      {R"({"hook_event_name":"TaskCompleted","task_id":"3","task_subject":"Write the migration",
           "task_description":"...","teammate_name":"db_helper","team_name":"web"})",
       {nullptr},
       defaults},
      {R"({"hook_event_name":"TaskCompleted","task_id":"3","task_subject":"Write the migration",
           "task_description":"...","teammate_name":"db_helper","team_name":"web"})",
       {"db helper completed a task: Write the migration"},
       more},
      {R"({"hook_event_name":"TaskCompleted","task_subject":"Fix `src/app.ts`"})",
       {"Claude completed a task: Fix app.ts"},
       more},
      {R"({"hook_event_name":"TeammateIdle","teammate_name":"researcher","team_name":"web"})",
       {"Claude's teammate researcher is idle"},
       more},
      {R"({"hook_event_name":"TeammateIdle"})", {"Claude's teammate is idle"}, more},
      {R"({"hook_event_name":"PermissionDenied","tool_name":"Bash","tool_input":{"command":"rm -rf /"},
           "tool_use_id":"t1","reason":"destructive"})",
       {"Claude's auto mode refused Bash"},
       more},
      {R"({"hook_event_name":"ElicitationResult","mcp_server_name":"github","action":"accept",
           "content":{"login":"me"},"mode":"form","elicitation_id":"e1"})",
       {"github has your answer"},
       more},
      {R"({"hook_event_name":"ElicitationResult","mcp_server_name":"github","action":"decline"})",
       {"github's request was declined"},
       more},
      {R"({"hook_event_name":"ElicitationResult","session_id":"s"})",
       {"an MCP server has your answer"},
       more},
      // No sentence: unknown or missing names, payloads that are no object.
      {R"({"hook_event_name":"SomethingNew"})", {nullptr}, chatty},
      {R"({"hook_event_name":"stop"})", {nullptr}, defaults},
      {R"({"hook_event_name":7})", {nullptr}, defaults},
      {R"({})", {nullptr}, defaults},
      {R"([])", {nullptr}, defaults},
      {R"("Stop")", {nullptr}, defaults},
      // Of an array, the first object speaks.
      {R"([1,{"hook_event_name":"Stop"},{"hook_event_name":"SessionEnd"}])",
       {"Claude is done", "happy"},
       defaults},
  };
  for (const Case& c : cases) expectSentence(hookEvent(c.payload), c.rules, c.expected);
}

// Codex CLI and Gemini CLI: the payloads as each sent them in a real turn (members cut
// to those that matter), in their agent's words and by their agent's list of events.
TEST(Sentences, CodexAndGeminiHooks) {
  const std::string codex =
      R"("session_id":"s","turn_id":"t","transcript_path":"/home/me/.codex/sessions/r.jsonl",)";
  const std::string gemini =
      R"("session_id":"s","transcript_path":"/home/me/.gemini/tmp/proj/chats/s.jsonl",)"
      R"("timestamp":"2026-12-21T07:03:41.473Z",)";
  SentenceRules summary;
  summary.summary = true;
  SentenceRules chatty;
  chatty.agentEvents["codex"].insert(
      {"SessionStart", "UserPromptSubmit", "PreToolUse", "PostToolUse"});
  chatty.agentEvents["gemini"].insert(
      {"SessionStart", "SessionEnd", "BeforeAgent", "BeforeTool", "AfterTool", "PreCompress"});
  chatty.agentEvents["claude"].insert("SessionStart");
  SentenceRules claudeOnly;
  claudeOnly.agentEvents["codex"].clear();
  claudeOnly.agentEvents["gemini"].clear();
  const SentenceRules defaults;
  struct Case {
    std::string payload;
    Expected expected;
    const SentenceRules& rules;
  };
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
  for (const Case& c : cases) expectSentence(hookEvent(c.payload), c.rules, c.expected);

  // The sentence carries its agent, for the voice log.
  EXPECT_EQ(once(hookEvent("{" + codex + R"("hook_event_name":"Stop"})"))->agent, "codex");
  EXPECT_EQ(once(hookEvent("{" + gemini + R"("hook_event_name":"AfterAgent"})"))->agent, "gemini");
  EXPECT_EQ(once(hookEvent(R"({"hook_event_name":"Stop"})"))->agent, "claude");
}

TEST(Sentences, SayAndKinds) {
  SentenceRules commandsOnly;
  commandsOnly.speakSay = commandsOnly.speakClaude = false;
  const SentenceRules defaults;
  struct Case {
    std::string json;
    Expected expected;
    const SentenceRules& rules;
  };
  const std::string stop = hookEvent(R"({"hook_event_name":"Stop"})");
  const std::string make = commandEvent(R"("status":0,"seconds":20,"command":"make")");
  const Case cases[] = {
      {R"({"kind":"say","cwd":"/a/b","time":1,"text":"build finished","mood":"happy"})",
       {"build finished", "happy"},
       defaults},
      {R"({"kind":"say","text":"any mood","mood":"grumpy"})", {"any mood", "grumpy"}, defaults},
      {R"({"kind":"say","text":"line\none"})", {"line one"}, defaults},
      {R"({"kind":"say","text":""})", {nullptr}, defaults},
      {R"({"kind":"say","text":" \n "})", {nullptr}, defaults},
      {R"({"kind":"say"})", {nullptr}, defaults},
      {R"({"kind":"say","text":"hello"})", {nullptr}, commandsOnly},
      {stop, {nullptr}, commandsOnly},
      {make, {"make succeeded", "happy"}, commandsOnly},
      // Not an event record.
      {R"({"kind":"weather","text":"sunny"})", {nullptr}, defaults},
      {R"({"text":"no kind"})", {nullptr}, defaults},
      {R"({"kind":7})", {nullptr}, defaults},
      {R"({"kind":"claude"})", {nullptr}, defaults},
      {R"(["say"])", {nullptr}, defaults},
      {"not json", {nullptr}, defaults},
      {"", {nullptr}, defaults},
  };
  for (const Case& c : cases) expectSentence(c.json, c.rules, c.expected);
}

TEST(Sentences, WhatTheCallerIsTold) {
  std::optional<Sentence> sentence = once(
      hookEvent(R"({"hook_event_name":"PermissionRequest","session_id":"abc","tool_name":"Bash"})",
                "/home/me/proj/sub"));
  ASSERT_TRUE(sentence);
  EXPECT_EQ(sentence->kind, "claude");
  EXPECT_EQ(sentence->event, "PermissionRequest");
  EXPECT_EQ(sentence->session, "abc");
  EXPECT_EQ(sentence->cwd, "/home/me/proj/sub");
  EXPECT_EQ(sentence->project, "sub");

  // Without quorl's cwd the payload's own counts.
  sentence = once(R"({"kind":"claude","hook":{"hook_event_name":"Stop","cwd":"/w/app"}})");
  ASSERT_TRUE(sentence);
  EXPECT_EQ(sentence->cwd, "/w/app");
  EXPECT_EQ(sentence->project, "app");
  sentence = once(R"({"kind":"command","status":0,"seconds":11,"command":"make"})");
  ASSERT_TRUE(sentence);
  EXPECT_EQ(sentence->cwd, "");
  EXPECT_EQ(sentence->project, "");
}

// Events arriving one after the other, each at its time, through one memory.
struct Arrival {
  double time;
  std::string json;
  const char* said;         // nullptr: no sentence
  const char* reason = "";  // why it is not said; "": it is said
};

void expectArrivals(const std::vector<Arrival>& arrivals, const SentenceRules& rules = {}) {
  SentenceMemory memory;
  for (const Arrival& arrival : arrivals) {
    std::optional<Sentence> sentence =
        sentenceFor(arrival.json, rules, memory, arrival.time, kLastFolder);
    if (arrival.said) {
      ASSERT_TRUE(sentence) << "at " << arrival.time << ": " << arrival.json;
      EXPECT_EQ(sentence->text, arrival.said) << "at " << arrival.time;
      EXPECT_EQ(speech::reasonName(sentence->reason), arrival.reason) << "at " << arrival.time;
    } else {
      EXPECT_FALSE(sentence) << "at " << arrival.time << " said " << sentence->text;
    }
  }
}

// The rule a listener learns: a sentence names its project while another project is
// active (an event of it came in the last kProjectWindowSeconds, said or not), unless the
// listener has its project in mind: the last one named, with a sentence of it said within
// kProjectContextSeconds. Claude's sentences follow the same rule as commands'.
TEST(Sentences, ProjectLeadsWhileSeveralAreActiveAndTheListenerHasAnotherInMind) {
  auto stopIn = [](std::string_view cwd) {
    return hookEvent(R"({"hook_event_name":"Stop"})", cwd);
  };
  auto makeIn = [](std::string_view cwd) {
    return R"({"kind":"command","status":0,"seconds":20,"command":"make","cwd":")" +
           std::string(cwd) + R"("})";
  };
  expectArrivals({
      {0, makeIn("/w/alpha"), "make succeeded"},
      {15, stopIn("/w/alpha"), "Claude is done"},
      // A second project becomes active with an event that says nothing: the first
      // sentence after it is named, whichever project it comes from.
      {18, hookEvent(R"({"hook_event_name":"SessionStart","source":"startup"})", "/w/beta_app"),
       nullptr},
      {20, makeIn("/w/alpha"), "alpha's make succeeded"},
      {25, stopIn("/w/alpha"), "Claude is done"},
      {30, makeIn("/w/beta_app"), "beta app's make succeeded"},
      {35, stopIn("/w/alpha"), "alpha's Claude is done"},
      // A say event is never led, does not count as a project and leaves the one in mind.
      {40, R"({"kind":"say","text":"hello","cwd":"/w/gamma"})", "hello"},
      {45, makeIn("/w/alpha"), "make succeeded"},
      // Longer after its last sentence, the listener has it in mind no more.
      {45 + kProjectContextSeconds + 1, makeIn("/w/alpha"), "alpha's make succeeded"},
      // A name ending in s owns with an apostrophe alone; a text that opens with no
      // subject stands apart from the name.
      {110, makeIn("/w/etl_jobs"), "etl jobs' make succeeded"},
      {112, hookEvent(R"({"hook_event_name":"Notification","message":"Tests pass"})", "/w/beta_app"),
       "beta app: Tests pass"},
      // Once the others' last events are longer ago than the window, alpha is alone again.
      {112 + kProjectWindowSeconds + 1, stopIn("/w/alpha"), "Claude is done"},
      // Events without a folder are never led and leave the count alone.
      {720, R"({"kind":"command","status":0,"seconds":20,"command":"ninja"})", "ninja succeeded"},
      {730, makeIn("/w/alpha"), "make succeeded"},
      // A folder with no name to say leads nothing.
      {740, stopIn("/"), "Claude is done"},
  });
}

// A sentence the listener did not hear (muted, looked away from) leaves no project in mind.
TEST(Sentences, ASentenceNotHeardLeavesNoProjectInMind) {
  SentenceMemory memory;
  auto makeIn = [&](std::string_view cwd, const char* command, double at) {
    const std::string json = R"({"kind":"command","status":0,"seconds":20,"command":")" +
                             std::string(command) + R"(","cwd":")" + std::string(cwd) + R"("})";
    return sentenceFor(json, {}, memory, at, kLastFolder)->text;
  };
  EXPECT_EQ(makeIn("/w/alpha", "make", 0), "make succeeded");
  EXPECT_EQ(makeIn("/w/beta", "make", 1), "beta's make succeeded");
  EXPECT_EQ(makeIn("/w/beta", "make lint", 2), "make lint succeeded");
  forgetProjectInMind(memory);
  EXPECT_EQ(makeIn("/w/beta", "make test", 3), "beta's make test succeeded");
}

TEST(Sentences, AnotherMachinesNameLeadsItsSentences) {
  struct Case {
    std::string json;
    std::string host;
    const char* text;
  } cases[] = {
      {hookEvent(R"({"hook_event_name":"Stop"})", "/w/webshop"), "devhost",
       "devhost: Claude is done"},
      {commandEvent(R"("status":2,"seconds":42,"command":"make test")"), "dev_host-2",
       "dev host 2: make test failed"},
      {R"({"kind":"say","text":"hello"})", "devhost", "hello"},
      {hookEvent(R"({"hook_event_name":"Stop"})", "/w/webshop"), "", "Claude is done"},
  };
  for (const Case& c : cases) {
    SentenceMemory memory;
    std::optional<Sentence> sentence = sentenceFor(c.json, {}, memory, 100, kLastFolder, c.host);
    ASSERT_TRUE(sentence) << c.json;
    EXPECT_EQ(sentence->text, c.text) << c.json;
  }
}

TEST(Sentences, SameSentenceWithinSecondsIsSaidOnceAndLoggedAsARepeat) {
  const std::string make = commandEvent(R"("status":0,"seconds":20,"command":"make")");
  const std::string stop = hookEvent(R"({"hook_event_name":"Stop"})");
  auto makeIn = [](std::string_view cwd) {
    return R"({"kind":"command","status":0,"seconds":20,"command":"make","cwd":")" +
           std::string(cwd) + R"("})";
  };
  expectArrivals({
      {0, make, "make succeeded"},
      {0.1, make, "make succeeded", "repeat"},
      {2, stop, "Claude is done"},
      {3, stop, "Claude is done", "repeat"},
      {kRepeatSeconds - 0.1, make, "make succeeded", "repeat"},
      {kRepeatSeconds + 0.1, make, "make succeeded"},
      // The same words of another project are another sentence; of the same project they
      // are a repeat, led by its name or not.
      {1000, makeIn("/w/a"), "make succeeded"},
      {1000, makeIn("/w/b"), "b's make succeeded"},
      {1000.5, makeIn("/w/a"), "a's make succeeded", "repeat"},
      {1001, makeIn("/w/b"), "make succeeded", "repeat"},
  });
}

TEST(Sentences, PermissionRequestToldOnce) {
  auto ask = [](const char* session, const char* tool) {
    return hookEvent(R"({"hook_event_name":"PermissionRequest","session_id":")" +
                     std::string(session) + R"(","tool_name":")" + tool + R"("})");
  };
  auto notice = [](const char* session) {
    return hookEvent(R"({"hook_event_name":"Notification","session_id":")" + std::string(session) +
                     R"(","notification_type":"permission_prompt",)" +
                     R"("message":"Claude needs your permission to use Bash"})");
  };
  const char* noticed = "Claude needs your permission to use Bash";
  expectArrivals({
      // Both hooks tell of one request, in either order: the first to arrive speaks.
      {0, ask("s1", "Bash"), "Claude asks to use Bash"},
      {1, notice("s1"), noticed, "repeat"},
      {20, notice("s1"), noticed},
      {21, ask("s1", "Bash"), "Claude asks to use Bash", "repeat"},
      // Two requests in a row are two; another session's request is its own.
      {40, ask("s1", "Bash"), "Claude asks to use Bash"},
      {41, ask("s1", "Edit"), "Claude asks to use Edit"},
      {44, notice("s2"), noticed},
      // Later than the pair's window, the other half speaks too.
      {41 + kPermissionPairSeconds + 1, notice("s1"), noticed},
  });
}

// Claude Code's idle prompt asks nothing: soon after done it tells nothing new, and without
// a done heard (the user interrupted the turn) the user is there. idle_after_done says it.
TEST(Sentences, IdlePromptSoonAfterDoneIsNotSaid) {
  auto stop = [](const char* session) {
    return hookEvent(R"({"hook_event_name":"Stop","session_id":")" + std::string(session) +
                     R"("})");
  };
  auto idle = [](const char* session) {
    return hookEvent(R"({"hook_event_name":"Notification","session_id":")" + std::string(session) +
                     R"(","notification_type":"idle_prompt",)" +
                     R"("message":"Claude is waiting for your input"})");
  };
  const char* waiting = "Claude is waiting for your input";
  const std::vector<Arrival> arrivals = {
      {0, stop("s1"), "Claude is done"},
      {60, idle("s1"), waiting, "after done"},
      // Another session's idle prompt is its own; long after done it still needs nothing.
      {70, idle("s2"), waiting, "needs nothing"},
      {kIdleAfterDoneSeconds + 1, idle("s1"), waiting, "needs nothing"},
  };
  expectArrivals(arrivals);
  SentenceRules always;
  always.idleAfterDone = true;
  expectArrivals({arrivals[0], {60, idle("s1"), waiting}, {70, idle("s2"), waiting}}, always);
}

TEST(Sentences, AnOpenPermissionRequestIsSaidOnceMore) {
  SentenceMemory memory;
  const SentenceRules rules;
  auto hook = [](const char* name, const char* session) {
    return hookEvent(R"({"hook_event_name":")" + std::string(name) + R"(","session_id":")" +
                     session + R"(","tool_name":"Write"})");
  };
  auto arrive = [&](double at, const std::string& json) {
    return sentenceFor(json, rules, memory, at, kLastFolder);
  };
  auto due = [&](double at) {
    std::vector<std::string> texts;
    for (const Sentence& s : permissionRepeats(memory, at)) texts.push_back(s.session);
    return texts;
  };
  // Sessions whose tool events are heard; "unheard" could never tell that a tool ran.
  for (const char* session : {"open", "answered", "stopped"}) {
    EXPECT_FALSE(arrive(0, hook("PreToolUse", session)));
  }
  ASSERT_TRUE(arrive(0, hook("PermissionRequest", "open")));
  ASSERT_TRUE(arrive(2, hook("PermissionRequest", "unheard")));
  ASSERT_TRUE(arrive(5, hook("PermissionRequest", "answered")));
  ASSERT_TRUE(arrive(10, hook("PermissionRequest", "stopped")));
  // A tool that ran or a stop answers it, even though neither says anything.
  EXPECT_FALSE(arrive(20, hook("PostToolUse", "answered")));
  ASSERT_TRUE(arrive(30, hook("Stop", "stopped")));
  EXPECT_EQ(nextPermissionRepeat(memory), kPermissionRepeatSeconds);
  EXPECT_TRUE(due(kPermissionRepeatSeconds - 1).empty());
  EXPECT_EQ(due(kPermissionRepeatSeconds), std::vector<std::string>{"open"});
  // Once, then not again.
  EXPECT_TRUE(due(10 * kPermissionRepeatSeconds).empty());
  EXPECT_FALSE(nextPermissionRepeat(memory));
}

// The requests due to be said again at `at`, as "session: text".
std::vector<std::string> dueAt(SentenceMemory& memory, double at) {
  std::vector<std::string> due;
  for (const Sentence& s : permissionRepeats(memory, at)) due.push_back(s.session + ": " + s.text);
  return due;
}

// Gemini CLI's tool events tell the same as Claude Code's: a session whose BeforeTool is
// heard has its ask said once more while still open, and its AfterTool answers it.
TEST(Sentences, AnOpenGeminiAskIsSaidOnceMore) {
  SentenceMemory memory;
  const SentenceRules rules;
  auto hook = [](const char* name, const char* session) {
    return hookEvent(R"({"hook_event_name":")" + std::string(name) + R"(","session_id":")" +
                     session +
                     R"(","timestamp":"2026-12-21T07:29:00Z","notification_type":"ToolPermission",)"
                     R"("details":{"type":"exec"},"tool_name":"run_shell_command"})");
  };
  for (const char* session : {"open", "answered"}) {
    EXPECT_FALSE(sentenceFor(hook("BeforeTool", session), rules, memory, 0, kLastFolder));
    ASSERT_TRUE(sentenceFor(hook("Notification", session), rules, memory, 1, kLastFolder));
  }
  EXPECT_FALSE(sentenceFor(hook("AfterTool", "answered"), rules, memory, 20, kLastFolder));
  const std::vector<std::string> due = dueAt(memory, 1 + kPermissionRepeatSeconds);
  EXPECT_EQ(due, std::vector<std::string>{"open: Gemini asks to run a shell command"});
}

// With the default set-up the tool and prompt events come trimmed (the plugin's awk keeps
// session, event, tool and folder): they still tell that a request was answered.
TEST(Sentences, TrimmedToolEventsAnswerAnOpenRequest) {
  SentenceMemory memory;
  const SentenceRules rules;
  auto trimmed = [](const char* name, const char* session) {
    return hookEvent(R"({"session_id":")" + std::string(session) + R"(","hook_event_name":")" +
                     name + R"(","tool_name":"AskUserQuestion","cwd":"/home/me/proj"})");
  };
  auto asked = [](const char* session) {
    return hookEvent(R"({"session_id":")" + std::string(session) +
                     R"(","transcript_path":"/home/me/.claude/projects/p/s.jsonl",)"
                     R"("hook_event_name":"PermissionRequest","tool_name":"AskUserQuestion",)"
                     R"("tool_input":{"questions":[{"question":"Which?","header":")" + session +
                     R"("}]}})");
  };
  for (const char* session : {"answered", "open", "prompted"}) {
    EXPECT_FALSE(sentenceFor(trimmed("PreToolUse", session), rules, memory, 0, kLastFolder));
    ASSERT_TRUE(sentenceFor(asked(session), rules, memory, 1, kLastFolder));
  }
  EXPECT_FALSE(sentenceFor(trimmed("PostToolUse", "answered"), rules, memory, 30, kLastFolder));
  EXPECT_FALSE(sentenceFor(hookEvent(R"({"session_id":"prompted","hook_event_name":"UserPromptSubmit"})"),
                           rules, memory, 40, kLastFolder));
  const std::vector<std::string> due = dueAt(memory, 1 + kPermissionRepeatSeconds);
  EXPECT_EQ(due, std::vector<std::string>{"open: Claude has a question: open"});
}

// Each agent's done event leaves its final message, spoken or not, as its project's last:
// read out in full on request, the voice log keeping the lead alone.
TEST(Sentences, TheLastFinalMessageOfAProjectIsReadOnRequest) {
  SentenceMemory memory;
  SentenceRules quiet;
  quiet.agentEvents["claude"].clear();
  auto arrive = [&](const std::string& json, double at) {
    sentenceFor(json, quiet, memory, at, kLastFolder);
  };
  arrive(hookEvent(R"({"hook_event_name":"Stop","last_assistant_message":"Old news."})",
                   "/home/me/webshop"),
         1);
  arrive(hookEvent(R"({"hook_event_name":"Stop","last_assistant_message":"## Summary\n\n- Fixed )"
                   R"(`src/cart.ts`.\n\n```ts\nx();\n```"})",
                   "/home/me/webshop"),
         2);
  arrive(hookEvent(R"({"session_id":"s","turn_id":"t","hook_event_name":"Stop",)"
                   R"("last_assistant_message":"Implemented it."})",
                   "/home/me/api_server"),
         3);
  arrive(hookEvent(R"({"session_id":"s","timestamp":"2026-12-21T07:03:41Z",)"
                   R"("hook_event_name":"AfterAgent","prompt":"p","prompt_response":"All done here."})",
                   "/home/me/docs"),
         4);
  // A stop without a message leaves the one before.
  arrive(hookEvent(R"({"hook_event_name":"Stop"})", "/home/me/docs"), 5);
  struct Case {
    const char* project;
    const char* text;  // nullptr: none to read
    const char* logged;
    const char* agent;
  };
  const Case cases[] = {
      {"", "docs: Gemini's last message. All done here.", "docs: Gemini's last message", "gemini"},
      {"WebShop", "webshop: Claude's last message. Summary. Fixed cart.ts.",
       "webshop: Claude's last message", "claude"},
      {"api server", "api server: Codex's last message. Implemented it.",
       "api server: Codex's last message", "codex"},
      {"api_server", "api server: Codex's last message. Implemented it.",
       "api server: Codex's last message", "codex"},
      {"elsewhere", nullptr, "", ""},
  };
  for (const Case& c : cases) {
    const std::optional<Sentence> reading = finalMessageReading(memory, c.project);
    if (!c.text) {
      EXPECT_FALSE(reading) << c.project;
      continue;
    }
    ASSERT_TRUE(reading) << c.project;
    EXPECT_EQ(reading->text, c.text);
    EXPECT_EQ(reading->logText, c.logged);
    EXPECT_EQ(reading->agent, c.agent);
    EXPECT_EQ(reading->kind, "read");
  }
  // One per project, the newest kept.
  for (int i = 0; i < 40; ++i) {
    arrive(hookEvent(R"({"hook_event_name":"Stop","last_assistant_message":"Done with it."})",
                     "/home/me/p" + std::to_string(i)),
           10 + i);
  }
  EXPECT_EQ(memory.finalMessages.size(), kMaxFinalMessages);
  EXPECT_FALSE(finalMessageReading(memory, "webshop"));
  EXPECT_TRUE(finalMessageReading(memory, "p39"));
  // A message longer than the bound is kept cut, at a character's end.
  arrive(hookEvent(R"({"hook_event_name":"Stop","last_assistant_message":")" +
                       std::string(kMaxFinalMessageBytes - 1, 'a') + "\u00e9\u00e9" + R"("})",
                   "/home/me/long"),
         60);
  EXPECT_EQ(memory.finalMessages.back().text.size(), kMaxFinalMessageBytes - 1);
}

TEST(Sentences, MemoryStaysSmallUnderAFlood) {
  SentenceMemory memory;
  const SentenceRules rules;
  for (int i = 0; i < 20000; ++i) {
    std::string json = R"({"kind":"claude","cwd":"/w/p)" + std::to_string(i) +
                       R"(","hook":{"hook_event_name":"PermissionRequest","session_id":"s)" +
                       std::to_string(i) + R"(","tool_name":"T)" + std::to_string(i) + R"("}})";
    EXPECT_TRUE(sentenceFor(json, rules, memory, i * 0.0001, kLastFolder)) << i;
    const std::string stop =
        R"({"kind":"claude","hook":{"hook_event_name":"Stop","session_id":"t)" + std::to_string(i) +
        R"("}})";
    EXPECT_TRUE(sentenceFor(stop, rules, memory, i * 0.0001, kLastFolder)) << i;
  }
  EXPECT_LE(memory.said.size(), 256u);
  EXPECT_LE(memory.projects.size(), 64u);
  EXPECT_LE(memory.permissionAsks.size(), 64u);
  EXPECT_LE(memory.openAsks.size(), 64u);
  EXPECT_LE(memory.done.size(), 64u);
}

TEST(Sentences, OfAKeyGivenTwiceTheLastCounts) {
  const SentenceRules defaults;
  const struct {
    std::string json;
    Expected expected;
  } cases[] = {
      {R"({"kind":"say","text":"first","text":"last"})", {"last"}},
      {R"({"kind":"say","mood":"sad","text":"t","mood":"happy"})", {"t", "happy"}},
      {commandEvent(R"("status":0,"seconds":20,"command":"ls","status":2)"),
       {"ls failed", "sad"}},
      {commandEvent(R"("status":0,"seconds":2,"command":"ls","seconds":30)"),
       {"ls succeeded", "happy"}},
      {R"({"kind":"claude","cwd":"/home/me/proj","hook":{"hook_event_name":"SessionEnd"},)"
       R"("hook":{"hook_event_name":"Stop"}})",
       {"Claude is done", "happy"}},
  };
  for (const auto& c : cases) expectSentence(c.json, defaults, c.expected);
}

TEST(Sentences, AHookPayloadAsDeepAsQuorlTakesIsRead) {
  // quorl's reader takes 1024 levels; the record around the payload is one more.
  const std::size_t levels = simdjson::DEFAULT_MAX_DEPTH;
  const std::string deep = std::string(levels - 1, '[') + std::string(levels - 1, ']');
  expectSentence(hookEvent(R"({"hook_event_name":"Stop","tool_input":)" + deep + "}"), {},
                 {"Claude is done", "happy"});
}

long residentKilobytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

TEST(Sentences, TheRepeatRuleKeepsNoWholeTexts) {
  SentenceMemory memory;
  const SentenceRules rules;
  const std::string text(256 * 1024, 'a');
  const long before = residentKilobytes();
  for (int i = 0; i < 300; ++i) {
    const std::string json = R"({"kind":"say","text":")" + text + std::to_string(i) + R"("})";
    ASSERT_TRUE(sentenceFor(json, rules, memory, i * 0.001, kLastFolder)) << i;
  }
  // 256 texts of a quarter megabyte would be 64 MB; a few MB is the parser's and the
  // heap's. AddressSanitizer holds what is freed for a while, so there it is not measured.
#ifndef __SANITIZE_ADDRESS__
  EXPECT_LT(residentKilobytes() - before, 16 * 1024);
#else
  (void)before;
#endif
  // Still the whole text counts: the same again is a repeat, another ending is said.
  const auto again =
      sentenceFor(R"({"kind":"say","text":")" + text + R"(299"})", rules, memory, 0.5, kLastFolder);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->reason, speech::Reason::kRepeat);
  const auto other =
      sentenceFor(R"({"kind":"say","text":")" + text + R"(300"})", rules, memory, 0.5, kLastFolder);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->reason, speech::Reason::kNone);
}

}  // namespace
}  // namespace quorlvox::sentences
