// SPDX-License-Identifier: GPL-3.0-or-later
// What an event's project costs quorlvox: command events from PROJECTS git projects in
// turn go through the companion's own project finder (its cache, the mount table and the
// look for ".git") and its sentence table, as its intake takes them. Makes the projects
// under FOLDER (FOLDER/pN/.git, events from FOLDER/pN/src), says each once unmeasured,
// then times EVENTS events.
//   project_cost PROJECTS EVENTS FOLDER
// Prints one line: "PROJECTS LOOKUP-MICROSECONDS SENTENCE-MICROSECONDS", the mean per
// event of the finder alone and of the whole sentence (finder included).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sentences/sentences.h"
#include "settings/settings.h"

namespace {

using Clock = std::chrono::steady_clock;

double microsecondsPer(Clock::duration d, int count) {
  return std::chrono::duration<double, std::micro>(d).count() / count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: project_cost PROJECTS EVENTS FOLDER\n");
    return 2;
  }
  const int projects = std::atoi(argv[1]);
  const int events = std::atoi(argv[2]);
  const std::filesystem::path folder = argv[3];
  if (projects < 1 || events < 1) return 2;
  std::vector<std::string> cwds;
  std::vector<std::string> texts;
  for (int i = 0; i < projects; ++i) {
    const std::filesystem::path project = folder / ("p" + std::to_string(i));
    std::filesystem::create_directories(project / ".git");
    std::filesystem::create_directories(project / "src");
    cwds.push_back((project / "src").string());
    texts.push_back(R"({"kind":"command","status":0,"seconds":42,"command":"make test","cwd":")" +
                    cwds.back() + R"(","terminal":""})");
  }
  quorlvox::config::Settings settings;
  quorlvox::sentences::SentenceMemory memory;
  // The finder alone and the sentence table's, each with a cache of its own as quorlvox's
  // intake has one, both warmed by the pass that checks them.
  const quorlvox::sentences::ProjectFinder lookup = quorlvox::sentences::homeProjectFinder();
  const quorlvox::sentences::ProjectFinder intake = quorlvox::sentences::homeProjectFinder();
  double now = 0;
  auto sentence = [&](int i) {
    now += 1e-3;
    return quorlvox::sentences::sentenceFor(texts[i % projects], settings.sentences, memory, now,
                                            intake);
  };
  for (int i = 0; i < projects; ++i) {
    if (lookup(cwds[i]) != "p" + std::to_string(i) || !sentence(i)) {
      std::fprintf(stderr, "project_cost: no project or sentence for %s\n", cwds[i].c_str());
      return 1;
    }
  }
  std::size_t names = 0;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < events; ++i) names += lookup(cwds[i % projects]).size();
  const Clock::time_point looked = Clock::now();
  for (int i = 0; i < events; ++i) names += sentence(i)->project.size();
  const Clock::time_point said = Clock::now();
  if (names == 0) return 1;
  std::printf("%d %.3f %.3f\n", projects, microsecondsPer(looked - start, events),
              microsecondsPer(said - looked, events));
  return 0;
}
