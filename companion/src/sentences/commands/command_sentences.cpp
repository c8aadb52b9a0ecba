// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/commands/command_sentences.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "sentences/commands/command_name.h"
#include "sentences/json_fields.h"
#include "sentences/spoken_words.h"

namespace quorlvox::sentences {
namespace {

// Shells report a command that a signal ended as 128 plus the signal's number; Linux
// signals go up to 64, so larger statuses are a program's own.
constexpr std::int64_t kSignalStatusBase = 128;
constexpr std::int64_t kLastSignal = 64;
constexpr std::int64_t kInterruptSignal = 2;  // SIGINT, Ctrl-C

// Statuses that say more than "failed": what the shell or a signal meant by them.
struct StatusWords {
  std::int64_t status;
  std::string_view words;  // after the command's name
  bool withDuration;
};
constexpr StatusWords kStatusWords[] = {
    {126, "is not executable", false},
    {127, "was not found", false},
    {kSignalStatusBase + 6, "crashed", true},     // SIGABRT
    {kSignalStatusBase + 9, "was killed", true},  // SIGKILL, often the OOM killer
    {kSignalStatusBase + 11, "crashed", true},    // SIGSEGV
};

bool neverSpoken(const CommandName& name, const SentenceRules& rules) {
  return std::any_of(
      rules.neverCommands.begin(), rules.neverCommands.end(),
      [&](const std::string& never) { return never == name.program || never == name.name; });
}

}  // namespace

std::optional<Sentence> commandSentence(simdjson::dom::element event, const SentenceRules& rules) {
  double seconds = 0;
  const auto secondsMember = memberAt(event, "seconds");
  if (!secondsMember || secondsMember->get_double().get(seconds) != simdjson::SUCCESS ||
      !(seconds >= 0)) {
    seconds = 0;
  }
  CommandName name = commandNameOf(stringAt(event, "command").value_or(""));
  if (neverSpoken(name, rules)) return std::nullopt;

  Sentence sentence;
  std::string said = name.name.empty() ? "the command" : speakableName(name.name);
  sentence.subjectFirst = !name.name.empty();
  // The words that tell how long it ran, after the outcome; none for a short command.
  auto lasted = [&](std::string_view linking) {
    if (seconds < rules.durationFromSeconds) return std::string();
    return " " + std::string(linking) + " " + spokenDuration(seconds);
  };
  std::int64_t status = 0;
  const auto statusMember = memberAt(event, "status");
  if (!statusMember || statusMember->get_int64().get(status) != simdjson::SUCCESS) {
    sentence.text = said + " finished" + lasted("after");
  } else if (status == 0) {
    sentence.text = said + " succeeded" + lasted("in");
    sentence.mood = "happy";
  } else if (status == kSignalStatusBase + kInterruptSignal) {
    // Whoever pressed Ctrl-C sits at that terminal.
    if (!rules.speakInterrupted) return std::nullopt;
    sentence.text = said + " was interrupted" + lasted("after");
    sentence.mood = "calm";
  } else if (const auto* known =
                 std::find_if(std::begin(kStatusWords), std::end(kStatusWords),
                              [&](const StatusWords& words) { return words.status == status; });
             known != std::end(kStatusWords)) {
    sentence.text = said + " " + std::string(known->words);
    if (known->withDuration) sentence.text += lasted("after");
    sentence.mood = "sad";
  } else if (status > kSignalStatusBase && status <= kSignalStatusBase + kLastSignal) {
    sentence.text = said + " was stopped by signal " + std::to_string(status - kSignalStatusBase) +
                    lasted("after");
    sentence.mood = "sad";
  } else {
    sentence.text = said + " failed" + lasted("after");
    sentence.mood = "sad";
  }
  if (seconds < rules.minCommandSeconds) sentence.reason = speech::Reason::kBelowThreshold;
  return sentence;
}

}  // namespace quorlvox::sentences
