// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/recap.h"

#include <algorithm>
#include <string_view>

namespace quorlvox::sentences {
namespace {

// Failures named one by one before the rest are counted.
constexpr std::size_t kNamedFailures = 3;

// Three items give "a, b and c", two give "a and b"; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
    out += items[i];
  }
  return out;
}

std::string counted(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// Counts the starts of runs of non-space characters, so punctuation belongs to its word: "since
// 14:05;" is two words, and the "; " between parts adds none.
std::size_t wordsOf(std::string_view text) {
  std::size_t words = 0;
  bool inWord = false;
  for (char c : text) {
    const bool space = c == ' ';
    if (!space && !inWord) ++words;
    inWord = !space;
  }
  return words;
}

// Each name comes once, in the order first met. Entries with no agent share the one name "the
// agent".
std::vector<std::string> agentsOf(const std::vector<const RecapEntry*>& entries) {
  std::vector<std::string> names;
  for (const RecapEntry* entry : entries) {
    const std::string name = entry->agent.empty() ? "the agent" : entry->agent;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

// "webshop: Claude asks to use Bash" -> "webshop: Claude still asks to use Bash, since 14:05".
std::string stillWaiting(const Waiting& waiting) {
  std::string text = waiting.text;
  if (const auto asks = text.find(" asks "); asks != std::string::npos) {
    text.insert(asks, " still");
  } else {
    text = "still waiting: " + text;
  }
  return waiting.since.empty() ? text : text + ", since " + waiting.since;
}

}  // namespace

std::string recapText(const RecapFacts& facts) {
  std::vector<std::string> parts;
  for (const Waiting& waiting : facts.waiting) parts.push_back(stillWaiting(waiting));

  // These point into facts.meanwhile, which outlives them as the caller holds facts for the whole
  // call.
  std::vector<const RecapEntry*> failures, done, asked;
  std::size_t succeeded = 0, messages = 0, others = 0;
  for (const RecapEntry& entry : facts.meanwhile) {
    // Matched by the exact text, so an entry worded differently from the waiting request is still
    // told as asked.
    const bool waits = std::any_of(facts.waiting.begin(), facts.waiting.end(),
                                   [&](const Waiting& w) { return w.text == entry.text; });
    // Tested before the kind, so an agent that stopped with an error is named as a failure and not
    // listed among those done.
    if (entry.failed) {
      failures.push_back(&entry);
    } else if (entry.told == Told::kDone) {
      done.push_back(&entry);
    } else if (entry.told == Told::kAsked) {
      if (!waits) asked.push_back(&entry);
    } else if (entry.told == Told::kCommand) {
      ++succeeded;
    } else if (entry.told == Told::kMessage) {
      ++messages;
    } else {
      ++others;
    }
  }
  for (std::size_t i = 0; i < failures.size() && i < kNamedFailures; ++i) {
    parts.push_back(failures[i]->text);
  }
  if (failures.size() > kNamedFailures) {
    parts.push_back(counted(failures.size() - kNamedFailures, "more failed", "more failed"));
  }
  if (const std::vector<std::string> agents = agentsOf(done); !agents.empty()) {
    parts.push_back(joined(agents) + (agents.size() == 1 ? " is done" : " are done"));
  }
  if (const std::vector<std::string> agents = agentsOf(asked); !agents.empty()) {
    // The number is of requests, not agents: one each from Claude and Codex gives "Claude and
    // Codex asked 2 times".
    parts.push_back(joined(agents) + " asked" +
                    (asked.size() == 1 ? std::string() : " " + counted(asked.size(), "time", "times")));
  }
  if (succeeded > 0) parts.push_back(counted(succeeded, "command succeeded", "commands succeeded"));
  if (messages > 0) parts.push_back(counted(messages, "message", "messages"));
  if (others > 0) parts.push_back(counted(others, "other notice", "other notices"));

  if (parts.empty()) return facts.asked ? "nothing new since " + facts.since : std::string();
  constexpr std::string_view kMore = "more in the voice log";
  std::size_t total = 0;
  // The total decides whether kMore is needed at all, since its own 5 words must be set aside
  // beforehand: 34 words are said whole, 35 leave a budget of 29.
  for (const std::string& part : parts) total += wordsOf(part);
  // When not all fits, the parts that do are followed by kMore; the first is always said.
  const std::size_t budget = total <= kMaxRecapWords ? total : kMaxRecapWords - wordsOf(kMore);
  std::string text;
  std::size_t words = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Stops at the first part that does not fit instead of trying shorter ones later, so what is
    // dropped is always the less pressing end of the list.
    if (i > 0 && words + wordsOf(parts[i]) > budget) {
      text += "; ";
      text += kMore;
      break;
    }
    if (i > 0) text += "; ";
    text += parts[i];
    words += wordsOf(parts[i]);
  }
  return text;
}

}  // namespace quorlvox::sentences
