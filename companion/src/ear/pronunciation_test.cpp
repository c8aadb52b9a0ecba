// SPDX-License-Identifier: GPL-3.0-or-later
#include "ear/pronunciation.h"

#include <gtest/gtest.h>

namespace quorlvox::sentences {
namespace {

TEST(Pronounced, WordsAsDevelopersSayThem) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      // Acronyms spelled, in any letter case, with their plurals and possessives.
      {"api server: make succeeded", "A P I server: make succeeded"},
      {"API, etl and CLI.", "A P I, E T L and C L I."},
      {"two APIs and the CLI's flags", "two A P I's and the C L I's flags"},
      {"(ui)", "(U I)"},
      // Names as people say them.
      {"git push succeeded", "ghit push succeeded"},
      {"GitHub and gitlab", "ghit hub and ghit lab"},
      {"pytest failed", "pie test failed"},
      {"kubectl, nginx, postgres", "cube control, engine X, post gress"},
      // Identifiers as their words, each looked up too.
      {"Gemini asks to use run_shell_command", "Gemini asks to use run shell command"},
      {"api_server etl-jobs", "A P I server E T L jobs"},
      {"getUserName and WebFetch", "get User Name and Web Fetch"},
      {"APIServer and IDs", "A P I Server and I D's"},
      {"__init__", "init"},
      {"package.json and github.com", "package.jay son and ghit hub.com"},
      // Left as written: words not in the table, numbers, dates, flags, words that only
      // contain a table word.
      {"make test succeeded in 43 seconds", "make test succeeded in 43 seconds"},
      {"1.5 seconds, 2026-12-21, -5, e.g.", "1.5 seconds, 2026-12-21, -5, e.g."},
      {"digit rapid capital", "digit rapid capital"},
      {"main.cpp", "main.cpp"},
      {"", ""},
      {"—", "—"},
  };
  for (const Case& c : cases) EXPECT_EQ(pronounced(c.in, {}), c.out) << c.in;
}

TEST(Pronounced, TheUsersWordsComeFirstAndAreSaidAsWritten) {
  const OwnWords own = {
      {pronunciationKey("webshop"), "web shop"},
      {pronunciationKey("git"), "git"},
      {pronunciationKey("ETL"), "extract transform load"},
      {pronunciationKey("data_pipeline"), "pipeline"},
      {pronunciationKey("api server"), "the A P I"},
  };
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"webshop: Claude is done", "web shop: Claude is done"},
      {"WebShop", "web shop"},
      // The user's word over the table's, and not looked up again.
      {"git push, github", "git push, ghit hub"},
      {"etl jobs", "extract transform load jobs"},
      // A phrase, written with blanks, "_" or "-", but not across punctuation.
      {"data pipeline: make failed", "pipeline: make failed"},
      {"data_pipeline data-pipeline", "pipeline pipeline"},
      {"data, pipeline", "data, pipeline"},
      {"api server: done. api, server", "the A P I: done. A P I, server"},
  };
  for (const Case& c : cases) EXPECT_EQ(pronounced(c.in, own), c.out) << c.in;
}

TEST(Pronounced, WithoutTheTableOnlyTheUsersWordsAndIdentifiers) {
  const OwnWords own = {{"webshop", "web shop"}};
  EXPECT_EQ(pronounced("webshop api run_tests", own, false), "web shop api run tests");
}

TEST(Pronounced, Keys) {
  EXPECT_EQ(pronunciationKey("  Data_Pipeline -x  "), "data pipeline x");
  EXPECT_EQ(pronunciationKey("ETL"), "etl");
  EXPECT_EQ(pronunciationKey(" _ "), "");
}

}  // namespace
}  // namespace quorlvox::sentences
