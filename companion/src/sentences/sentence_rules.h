// SPDX-License-Identifier: GPL-3.0-or-later
// What the user chose about which events are spoken: the part of the settings that the
// sentences need.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace quorlvox::sentences {

// The Claude Code hook events that have a sentence, in the order the settings list them.
inline const std::vector<std::string> kClaudeEventNames = {
    "Stop",         "StopFailure",  "Notification", "PermissionRequest", "PostToolUseFailure",
    "SubagentStop", "SessionStart", "SessionEnd",   "UserPromptSubmit",  "PreToolUse",
    "PostToolUse",  "PreCompact",
};

// Codex CLI's hook events that have a sentence (its `notify` turn counts as Stop).
inline const std::vector<std::string> kCodexEventNames = {
    "Stop",       "PermissionRequest", "SubagentStop", "SessionStart", "UserPromptSubmit",
    "PreToolUse", "PostToolUse",       "PreCompact",
};

// Gemini CLI's hook events that have a sentence.
inline const std::vector<std::string> kGeminiEventNames = {
    "AfterAgent",  "Notification", "SessionStart", "SessionEnd",
    "BeforeAgent", "BeforeTool",   "AfterTool",    "PreCompress",
};

struct SentenceRules {
  // Which kinds of event speak.
  bool speakSay = true;
  bool speakCommand = true;
  bool speakClaude = true;
  // The Claude Code hook events that speak (names as in kClaudeEventNames): by default
  // those a listener acts on; session starts and ends, tool failures (Claude recovers by
  // itself) and subagents are there to be added.
  std::set<std::string> claudeEvents = {"Stop", "StopFailure", "Notification", "PermissionRequest"};
  // Codex CLI's hook events that speak (names as in kCodexEventNames), by the same rule:
  // Codex being done, and asking to use a tool.
  std::set<std::string> codexEvents = {"Stop", "PermissionRequest"};
  // Gemini CLI's hook events that speak (names as in kGeminiEventNames): Gemini being done,
  // and a tool waiting for the user.
  std::set<std::string> geminiEvents = {"AfterAgent", "Notification"};
  // A command that took less than this many seconds is not spoken. The shells' own
  // threshold chose what they send, so by default quorlvox adds none.
  double minCommandSeconds = 0;
  // A command ended by Ctrl-C (status 130) is spoken; the one who pressed it is there.
  bool speakInterrupted = false;
  // Claude Code's idle prompt ("Claude is waiting for your input") is spoken also within
  // kIdleAfterDoneSeconds of "Claude is done" in the same session.
  bool idleAfterDone = false;
  // Commands never spoken: a program ("vim") or a program and its subcommand ("git commit").
  std::vector<std::string> neverCommands = {
      "vi",  "vim", "nvim", "emacs", "nano", "less",   "more",   "man",
      "ssh", "top", "htop", "watch", "tmux", "screen", "claude", "git commit",
  };
  // Being done also says the first sentence of the agent's last message.
  bool stopFirstSentence = false;

  bool operator==(const SentenceRules&) const = default;
};

}  // namespace quorlvox::sentences
