// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/commands/command_sentences.h"

#include <gtest/gtest.h>

#include "sentences/sentence_checks.h"

namespace quorlvox::sentences {
namespace {

// Checks the sentence, mood and reason that commandSentence gives for "command" events under
// several sets of rules. The rule sets come first, then a table pairs event members with a rule
// set and the expected outcome, and one loop runs them all. Most rows pin a boundary: a status
// beside a special one, or a duration just below or exactly at a threshold. Changing a default in
// SentenceRules can therefore change what many rows expect.
TEST(Sentences, Commands) {
  // Left at its defaults, to show that 0.2 seconds draws no "below threshold" reason, and that a
  // negative duration is taken as 0 and still speaks.
  SentenceRules noMinimum;
  SentenceRules tenSeconds;
  // The comparison is strict: 9.99 seconds is below the threshold and 10 is not. An event without
  // seconds counts as 0, so it falls below too; the sentence is still built and only carries the
  // reason.
  tenSeconds.minCommandSeconds = 10;
  SentenceRules interrupted;
  // Status 130 is 128 plus signal 2 and gives no sentence unless this is set. The duration limit
  // stays at its default here, so 30 seconds goes unmentioned.
  interrupted.speakInterrupted = true;
  SentenceRules neverMake;
  // The assignment replaces the default list rather than adding to it, which is why vim speaks
  // under these rules. The entry matches the full name and not the program, so "make all" still
  // speaks.
  neverMake.neverCommands = {"make test"};
  SentenceRules always;
  // With the limit at 0 no duration is too short to be told, as commandSentence has already turned
  // negative seconds into 0. Statuses 126 and 127 would still leave it out.
  always.durationFromSeconds = 0;
  always.speakInterrupted = true;
  struct Case {
    // JSON members without the enclosing braces; a row leaves out status, seconds or command to
    // test the fallback for a missing one.
    std::string fields;
    // A null text stands for no sentence at all, which differs from a sentence held back with a
    // reason.
    Expected expected;
    // Held by reference, so the rule sets have to be declared before the table and outlive it.
    const SentenceRules& rules = SentenceRules{};
  };
  const SentenceRules defaults;
  // Status 139 is 128 + 11 and finds "crashed" in the status table before the general signal
  // branch is tried, while 143 has no entry there and becomes signal 15. The signal range runs
  // from 129 to 192, so 128, 255 and -1 all end as plain "failed".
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
  // The rules travel with the row, so the same event can appear twice with different outcomes, as
  // "sleep 100" does.
  for (const Case& c : cases) expectSentence(commandEvent(c.fields), c.rules, c.expected);
}

}  // namespace
}  // namespace quorlvox::sentences
