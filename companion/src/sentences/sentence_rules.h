// SPDX-License-Identifier: GPL-3.0-or-later
// What the user chose about which events are spoken: the part of the settings that the
// sentences need.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quorlvox::sentences {

// Hook event names by the key of their agent ("claude").
using AgentEvents = std::map<std::string, std::set<std::string>, std::less<>>;

// Each agent's hook events that speak by default: those its table (sentences/agents/)
// marks as spoken by default; every agent has its key, with no events at all if need be.
AgentEvents defaultAgentEvents();

struct SentenceRules {
  // Which kinds of event speak.
  bool speakSay = true;
  bool speakCommand = true;
  bool speakClaude = true;
  // Each agent's hook events that speak, by the agent's key ("claude", "codex", "gemini"),
  // named as its table names them: by default those a listener acts on (the agent being
  // done, asking to use a tool).
  AgentEvents agentEvents = defaultAgentEvents();
  // A command that took less than this many seconds is not spoken. The shells' own
  // threshold chose what they send, so by default quorlvox adds none.
  double minCommandSeconds = 0;
  // A command's duration is said once it ran at least this many seconds; a shorter one is
  // told by its outcome alone ("npm test failed"): how long it took says little then.
  double durationFromSeconds = 60;
  // A command ended by Ctrl-C (status 130) is spoken; the one who pressed it is there.
  bool speakInterrupted = false;
  // Claude Code's idle prompt ("Claude is waiting for your input") is spoken. It needs
  // nothing of the user once Claude was heard being done, so by default it is not.
  bool idleAfterDone = false;
  // Commands never spoken: a program ("vim") or a program and its subcommand ("git commit").
  // The coding agents' own interactive programs are among them: their sessions are not
  // commands that finish.
  std::vector<std::string> neverCommands = {
      "vi",     "vim",    "nvim",  "emacs",  "nano",         "less",  "more",
      "man",    "ssh",    "top",   "htop",   "watch",        "tmux",  "screen",
      "claude", "codex",  "gemini", "aider", "opencode",     "goose", "cursor-agent",
      "crush",  "qwen",   "amp",   "copilot", "git commit",
  };
  // Being done also says the gist of the agent's last message (see gist.h).
  bool summary = false;
  // A question of the agent is said with its text, not only its short header.
  bool questionText = false;

  bool operator==(const SentenceRules&) const = default;
};

}  // namespace quorlvox::sentences
