// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/final_message.h"

#include <gtest/gtest.h>

namespace quorlvox::sentences {
namespace {

// Final messages in the shapes the three agents write them (Claude Code's Stop
// last_assistant_message, Codex's last_assistant_message, Gemini's AfterAgent
// prompt_response), and the sentence each gives as its gist.
TEST(FinalMessage, TheGistIsTheSentenceThatCarriesTheOutcome) {
  // `shape` is only the label printed when a case fails. `message` goes in as raw Markdown, and
  // `gist` must match exactly, with "" standing for no gist at all.
  struct Case {
    const char* shape;
    const char* message;
    const char* gist;
  };
  // The cases cover each way to a gist. In "claude cry and question" the cache sentence has no
  // outcome word, so "needs" in the later paragraph wins. In "codex plain heading" the unmarked
  // three-word line over a list becomes a heading; as a paragraph, its own word "changed" would
  // make it the gist. In "gemini okay" the sentence runs past four words, so its "Okay" does not
  // make it an opener. In "code" the trimmed code lines add up to 52 bytes against 21 of prose,
  // more than twice as much, so the gist is empty.
  const Case cases[] = {
      // Claude Code: an announcement, then a summary heading over points.
      {"claude summary heading",
       "I'll summarize what I did.\n\n## Summary\n\n- Fixed the race in "
       "`src/cart/checkout.ts` where two requests could both reserve the last item.\n"
       "- Added a regression test.\n\nAll 214 tests pass.",
       "Fixed the race in checkout.ts where two requests could both reserve the last item."},
      {"claude cry", "Done! The build passes now and the flaky test is gone.",
       "The build passes now and the flaky test is gone."},
      {"claude cry and question", "Great question! The cache is keyed by the user id.\n\n"
       "So two tabs share one entry, and nothing needs to change.",
       "So two tabs share one entry, and nothing needs to change."},
      {"claude let me",
       "Let me explain what happened.\n\nThe migration failed because the `users` table "
       "already had the column. I need you to run the reset.",
       "The migration failed because the users table already had the column."},
      {"claude sure", "Sure. I renamed `fetchUser` to `loadUser` in 4 files.",
       "I renamed fetchUser to loadUser in 4 files."},
      {"claude numbered changes",
       "## Changes\n\n1. **Parser**: takes empty input.\n2. **CLI**: new `--dry-run` flag.",
       "Parser: takes empty input."},
      {"claude blocked",
       "I wasn't able to finish: the API key in `.env` is missing. Once you add it, run the "
       "tests again.",
       "I wasn't able to finish: the API key in .env is missing."},
      {"claude lead-in colon",
       "Here's what I changed:\n- Moved the retry into `http/client.ts`\n- Dropped the old "
       "polyfill",
       "Moved the retry into client.ts"},
      {"claude done heading", "## Done\n\nI fixed it. Tests pass.", "I fixed it."},
      {"claude no outcome word", "Here is the overview.\n\nThe service reads its queue every "
       "second.",
       "The service reads its queue every second."},
      // Codex: bold headings, points, a testing section.
      {"codex bold summary",
       "**Summary**\n- Updated `src/app.py` to validate the config before start.\n- Added "
       "`tests/test_config.py`.\n\n**Testing**\n- `pytest` (12 passed)",
       "Updated app.py to validate the config before start."},
      {"codex plain heading",
       "What I changed\n- Dropped the unused `legacy` flag\n- Bumped the version",
       "Dropped the unused legacy flag"},
      {"codex one paragraph",
       "Implemented the retry with backoff in `client.go`; the tests still pass.",
       "Implemented the retry with backoff in client.go; the tests still pass."},
      // Gemini: first person, often an announcement first.
      {"gemini first person", "I have successfully updated `README.md` with the install steps.",
       "I have successfully updated README.md with the install steps."},
      {"gemini okay", "Okay, I've fixed the typo in `index.html`.",
       "Okay, I've fixed the typo in index.html."},
      {"gemini will", "I will now run the tests.\n\nAll tests passed.", "All tests passed."},
      // Mostly code, or nothing but openers: no gist.
      {"code", "Here is the function:\n\n```python\ndef add(a, b):\n    return a + b\n\n\n"
       "def sub(a, b):\n    return a - b\n```",
       ""},
      {"openers alone", "Done!", ""},
      {"empty", "", ""},
      {"blank", "\n\n   \n", ""},
  };
  // The default limit of 160 applies here, so an expected gist has to fit within it or it would
  // come back cut.
  for (const Case& c : cases) EXPECT_EQ(gistOf(c.message), c.gist) << c.shape;
}

TEST(FinalMessage, ALongGistIsCutAtAWordOrACharacter) {
  // The space at index 9 itself counts as a place to cut, so a word that ends exactly at the limit
  // is kept whole.
  EXPECT_EQ(gistOf("Fixed one two three four", 9), "Fixed one");
  // The limit counts bytes: the text has 12, each é taking two. The last space at or before index
  // 11 is at 5, so the whole second word goes.
  EXPECT_EQ(gistOf("Fixed ab\xc3\xa9\xc3\xa9", 11), "Fixed");
  // With no space to cut at, the cut starts at byte 5, the second half of the last é, and steps
  // back to 4, where that character begins.
  EXPECT_EQ(gistOf("ab\xc3\xa9\xc3\xa9", 5), "ab\xc3\xa9");
  // The three-byte euro sign fills bytes 3 to 5, so the cut steps back twice, from 5 to 3, and
  // drops it whole.
  EXPECT_EQ(gistOf("abc\xe2\x82\xac", 5), "abc");
}

TEST(FinalMessage, TheWholeMessageIsReadWithoutCodeAndMarks) {
  struct Case {
    const char* message;
    const char* read;
  };
  // Headings and points without an end mark gain a full stop. The line ending in "rest:" has six
  // words, so it is taken as a heading and loses its colon before the stop is added. The quoted
  // line joins the plain line after it, as no blank line parts them.
  const Case cases[] = {
      {"## Summary\n\n- Fixed the race in `src/cart/checkout.ts`.\n- Added a test\n\n```ts\n"
       "const x = 1;\n```\n\n| file | lines |\n|---|---|\n| a.ts | 3 |\n\nAll **214** tests pass",
       "Summary. Fixed the race in checkout.ts. Added a test. All 214 tests pass."},
      {"Done! See https://example.com/docs/page for the rest:", "Done! See example.com for the rest."},
      {"> quoted line\nnext line", "quoted line next line."},
      {"```\nonly code\n```", ""},
  };
  // These cases have no label, so the message itself names the one that failed.
  for (const Case& c : cases) EXPECT_EQ(readableMessage(c.message), c.read) << c.message;
}

}  // namespace
}  // namespace quorlvox::sentences
