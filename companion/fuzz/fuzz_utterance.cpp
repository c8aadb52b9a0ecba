// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as an event's JSON text through the event-to-utterance
// step: the sentence table, the project and repeat rules, and the utterance made of the
// sentence. It must never crash, and what it yields must be speakable: one non-empty line
// of valid UTF-8, no control characters, cut to about 400 characters.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/text.h"
#include "project/project_name.h"
#include "sentences/agents/registry.h"
#include "sentences/sentences.h"
#include "sentences/utterance_of.h"
#include "settings/settings.h"
#include "speech/utterance.h"

namespace {

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

// The default rules, and every event and kind turned on with no shortest command.
quorlvox::config::Settings everything() {
  quorlvox::config::Settings settings;
  quorlvox::sentences::SentenceRules& rules = settings.sentences;
  for (const quorlvox::agents::Agent* agent : quorlvox::agents::allAgents()) {
    for (std::string& event : quorlvox::agents::eventNames(*agent)) {
      rules.agentEvents[std::string(agent->key)].insert(std::move(event));
    }
  }
  settings.sentences.minCommandSeconds = 0;
  settings.sentences.summary = true;
  settings.sentences.speakInterrupted = true;
  settings.sentences.idleAfterDone = true;
  return settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const quorlvox::config::Settings kSettings[] = {quorlvox::config::Settings{},
                                                         everything()};
  // One memory across inputs, as in the running companion: it must stay sound and small.
  static quorlvox::sentences::SentenceMemory memory;
  static double now = 0;
  const quorlvox::sentences::ProjectFinder lastFolder = [](std::string_view cwd) {
    return quorlvox::sentences::lastFolderName(cwd);
  };
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  for (const quorlvox::config::Settings& settings : kSettings) {
    now += 0.5;
    const auto sentence =
        quorlvox::sentences::sentenceFor(json, settings.sentences, memory, now, lastFolder);
    if (!sentence) continue;
    const quorlvox::speech::Utterance utterance =
        quorlvox::sentences::utteranceOf(*sentence, quorlvox::config::speakingOf(settings));
    const std::string& text = utterance.text;
    require(!text.empty(), "an empty text");
    require(quorl::platform::isValidUtf8(text), "text that is not UTF-8");
    require(quorl::platform::isValidUtf8(utterance.cwd), "a cwd that is not UTF-8");
    require(quorl::platform::isValidUtf8(utterance.project), "a project that is not UTF-8");
    std::size_t characters = 0;
    for (unsigned char c : text) {
      require(c > 0x20 || c == ' ', "a control character");
      require(c != 0x7f, "DEL");
      characters += (c & 0xC0) != 0x80;
    }
    require(text.front() != ' ' && text.back() != ' ', "a blank at an end");
    require(characters <= quorlvox::sentences::maxSpokenCharacters(utterance.voice.rate) +
                              quorlvox::sentences::kCutEnding.size(),
            "a text longer than the cut");
    require(!utterance.kind.empty(), "no kind");
    require(utterance.voice.rate >= 80 && utterance.voice.rate <= 450, "a rate out of range");
  }
  require(memory.said.size() <= 256 && memory.projects.size() <= 64 &&
              memory.openAsks.size() <= 64 && memory.done.size() <= 64 &&
              memory.toolsHeard.size() <= 64,
          "a memory that grows");
  return 0;
}
