// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/agents/registry.h"

#include <gtest/gtest.h>

#include "sentences/sentence_checks.h"

namespace quorlvox::sentences {
namespace {

// Table test of what Claude Code's payloads say: each row gives a payload, a rule set and the
// sentence expected. Most rows carry no mark of an agent and rely on the fallback that takes an
// unmarked payload for Claude Code's. A row whose event is not one of kOwnEvents must therefore
// not gain a member such as "turn_id" or "timestamp", which would make it Codex's or Gemini's and
// change the name in the sentence.
TEST(Sentences, ClaudeCodeHooks) {
  SentenceRules summary;
  summary.summary = true;
  // Louder than --chatty: in kSentences only UserPromptSubmit and PreToolUse carry the chatty
  // flag, while PostToolUse and PreCompact are merely events a user may add. They are put together
  // here so that the words of all four get tested.
  SentenceRules chatty;
  // Inserting keeps the events spoken by default, so these come on top of Stop and the others. The
  // key has to be the descriptor's `key`, "claude", not its spoken name "Claude". Being listed
  // does not force a sentence: a PreToolUse or PostToolUse payload that names no tool is still
  // expected to stay quiet under these rules.
  chatty.agentEvents["claude"].insert(
      {"UserPromptSubmit", "PreToolUse", "PostToolUse", "PreCompact"});
  // Shows that the user's list wins over the descriptor. Stop has spokenByDefault set, so a fresh
  // SentenceRules speaks it. Once it is erased, the same bare payload that says "Claude is done"
  // under `summary` has to give nothing.
  SentenceRules noStop;
  noStop.agentEvents["claude"].erase("Stop");
  // Turns on the remaining events that are off by default. Five of the seventeen entries in
  // kSentences are spoken by default, `chatty` adds four and this set the other eight, so together
  // they reach the whole table. A new entry without spokenByDefault needs a place in one of the
  // two sets, or its words are never run here.
  SentenceRules more;
  // With these events on, a row that expects silence tests the words function and not the
  // settings. PostToolUseFailure with "is_interrupt":true is quiet because toolFailure returns
  // nullopt, whereas with false it says "Bash failed". SessionStart from "clear" or "compact" and
  // SessionEnd by "clear" are quiet in the same way, which the default rules could not show, since
  // there the events are off anyway.
  more.agentEvents["claude"].insert({"PostToolUseFailure", "SubagentStop", "SessionStart",
                                     "SessionEnd", "TaskCompleted", "TeammateIdle",
                                     "PermissionDenied", "ElicitationResult"});
  // Lets the text of a question be spoken, which is otherwise held back. An Elicitation from
  // github with the message "Your login?" says "github asks for your input" by default and "github
  // asks for your input: Your login?" with this rule. For AskUserQuestion the full question takes
  // the place of its short header.
  SentenceRules questionText;
  questionText.questionText = true;
  // Left as constructed, so its rows pin what a user hears before changing any setting. Being
  // const, it cannot be changed by accident further down. A const object without an initializer
  // compiles only while SentenceRules has its own default constructor or gives its members
  // defaults, so a new plain bool in it needs an initializer.
  const SentenceRules defaults;
  struct Case {
    // Raw JSON as the hook would receive it, not necessarily an object: the last rows pass an
    // array and a bare string. A payload that contains a closing parenthesis followed by a quote,
    // as the one with "(took 250ms)" does, needs the R"json( delimiter, because a plain raw string
    // would end there.
    const char* payload;
    // In order: the sentence, the mood, whether the agent waits for the user, and why the sentence
    // is not said aloud. A nullptr sentence means there is none at all, which differs from a
    // notice marked "needs nothing": that one still has its text, for the log. Members left out
    // stand for a neutral mood, no waiting and no such reason.
    Expected expected;
    // A reference, so the rule sets have to be declared before the table and outlive it. They are
    // read when the loop runs, not when a row is built: a change made to one after the table would
    // affect each row that names it.
    const SentenceRules& rules;
  };
  // Notification has a neutral mood in its descriptor, so "urgent" in its rows comes from a
  // `notification_type` in kWaitingTypes. "idle_prompt" is in neither list, yet is expected as
  // "needs nothing": that is decided outside the descriptor. For StopFailure, "rate_limit" passes
  // errorKindOf as a name and is said as "rate limit", while "API Error: 500 ..." has capitals and
  // spaces, so no kind is added. Event names match by exact case: "stop" says nothing.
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
  // Each row builds its own event and passes nothing on to the next, so rows can be added or moved
  // freely. The checks sit in a helper, where a failed ASSERT would leave only that helper, so one
  // bad row does not keep the later ones from running.
  for (const Case& c : cases) expectSentence(hookEvent(c.payload), c.rules, c.expected);
}

}  // namespace
}  // namespace quorlvox::sentences
