// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "support/harness.h"

namespace quorl::testing {
namespace {

TEST(Launch, FromTheDesktopEntryOnceThenPostedAfterThePause) {
  World world;
  world.installDesktopEntry(world.companionCommand() + " %U");
  const auto first = world.run({"say", "wake up"});
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.out + first.err, "");
  EXPECT_GE(first.seconds, 1.5);
  EXPECT_LT(first.seconds, 5.0) << "the start is reported at once";
  EXPECT_TRUE(first.streamsClosed) << "the companion holds none of quorl's streams";
  // Now it runs: no second launch and no pause.
  const auto second = world.run({"say", "again"});
  EXPECT_LT(second.seconds, 1.0);
  const auto events = world.waitForEvents(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_NE(events[0].find("wake up"), std::string::npos);
  EXPECT_EQ(readFile(world.dir / "events.starts").find('\n'),
            readFile(world.dir / "events.starts").size() - 1)
      << "started once";
}

TEST(Launch, APipeOnQuorlsOutputEndsWhenQuorlEnds) {
  World world;
  world.installDesktopEntry(world.companionCommand());
  // `quorl say hi | cat`: the reader of the pipe sees its end when quorl exits, although
  // the companion quorl started goes on running.
  const std::string script = std::string("'").append(quorlPath()).append("' say hi | cat; echo done");
  const auto result = world.run({"-c", script}, {}, "/bin/sh");
  EXPECT_EQ(result.out, "done\n");
  EXPECT_TRUE(result.streamsClosed);
  EXPECT_LT(result.seconds, 5.0);
  EXPECT_EQ(world.waitForEvents(1).size(), 1u);
}

// The parent pid of a process, from /proc; -1 when it is gone.
pid_t parentOf(pid_t pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const auto end = stat.rfind(')');
  if (end == std::string::npos) return -1;
  std::istringstream fields(stat.substr(end + 2));
  char state = 0;
  pid_t parent = -1;
  fields >> state >> parent;
  return parent;
}

TEST(Launch, TheCompanionIsNoChildOfQuorl) {
  // A caller that ends quorl's process tree while quorl waits for the companion to come
  // up, as Claude Code does at its exit, must not end the companion too.
  World world;
  world.installDesktopEntry(world.companionCommand());
  Child quorl = spawn({quorlPath(), "say", "hi"}, world.env);
  pid_t companion = -1;
  for (int i = 0; i < 500 && companion <= 0; ++i) {
    std::istringstream(readFile(world.dir / "events.starts")) >> companion;
    if (companion <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GT(companion, 0) << "started";
  EXPECT_NE(parentOf(companion), quorl.pid);
  EXPECT_NE(parentOf(companion), -1);
  EXPECT_EQ(world.waitForEvents(1).size(), 1u);
}

TEST(Launch, AFailedStartStillPostsAfterThePause) {
  World world;
  auto listener = world.startCompanion(/*listenOnly=*/true);
  const std::string entries[] = {
      "Exec=" + (world.dir / "no-such-program"),
      "Exec=quorl-no-such-program-on-path",
      "Exec=" + (world.dir / "data"),  // a folder, not a program
      "Exec=run \"unterminated",
      "Exec=run %z",  // an unknown field code
      "Name=no Exec line",
  };
  for (const auto& entry : entries) {
    writeFile(world.dir / "data/applications/ai.quenlow.quorlvox.desktop",
              "[Desktop Entry]\n" + entry + "\n");
    const auto result = world.run({"say", entry});
    EXPECT_EQ(result.status, 0) << entry;
    EXPECT_EQ(result.out + result.err, "") << entry;
    EXPECT_GE(result.seconds, 1.5) << entry;
    EXPECT_LT(result.seconds, 5.0) << entry << ": a failed start is reported at once";
  }
  EXPECT_EQ(world.waitForEvents(std::size(entries)).size(), std::size(entries));
}

TEST(Launch, ShellMetacharactersInExecReachTheProgramAsWords) {
  World world;
  const std::string marker = world.dir / "pwned";
  const std::string script = world.dir / "record-args.sh";
  writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (world.dir / "args") + "'\n", 0755);
  world.installDesktopEntry(script + " ; touch " + marker + " | `touch " + marker + "` $(touch " +
                            marker + ")");
  world.run({"say", "hi"});
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_EQ(readFile(world.dir / "args"),
            ";\ntouch\n" + marker + "\n|\n`touch\n" + marker + "`\n$(touch\n" + marker + ")\n");
}

TEST(Launch, AHiddenEntryHidesTheEntriesBelowIt) {
  World world;
  auto listener = world.startCompanion(/*listenOnly=*/true);
  writeFile(world.dir / "data/applications/ai.quenlow.quorlvox.desktop",
            "[Desktop Entry]\nExec=/bin/true\nHidden=true\n");
  writeFile(world.dir / "sysdata/applications/ai.quenlow.quorlvox.desktop",
            "[Desktop Entry]\nExec=/bin/true\n");
  EXPECT_LT(world.run({"say", "hi"}).seconds, 1.0) << "nothing to launch";
  // A relative folder in XDG_DATA_DIRS is ignored; the absolute one after it is searched.
  std::filesystem::remove(world.dir / "data/applications/ai.quenlow.quorlvox.desktop");
  world.env["XDG_DATA_DIRS"] = "relative/share:" + (world.dir / "sysdata");
  EXPECT_GE(world.run({"say", "hi"}).seconds, 1.5) << "launched from XDG_DATA_DIRS";
}

TEST(Launch, TheBundleAroundTheProgramIsLaunchedWithoutTheDesktopEntry) {
  World world;
  // The desktop entry would start nothing useful; the bundle starts the companion.
  world.installDesktopEntry("/bin/false");
  const std::string bundle = world.dir / "Voice.app";
  makeDirectories(bundle + "/Contents/MacOS");
  makeDirectories(bundle + "/Contents/Resources");
  writeFile(bundle + "/Contents/MacOS/Voice", "#!/bin/sh\nexec " + world.companionCommand() + "\n",
            0755);
  std::filesystem::copy_file(quorlPath(), bundle + "/Contents/Resources/quorl");
  makeDirectories(world.dir / "bin");
  std::filesystem::create_symlink(bundle + "/Contents/Resources/quorl", world.dir / "bin/q");

  // Started through a symbolic link: the link is resolved before looking for the bundle.
  const auto result = world.run({"say", "from the bundle"}, {}, world.dir / "bin/q");
  EXPECT_EQ(result.status, 0);
  EXPECT_GE(result.seconds, 1.5);
  const auto events = world.waitForEvents(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].find("from the bundle"), std::string::npos);
}

TEST(Launch, ABareProgramNameIsTakenInTheCurrentDirectory) {
  World world;
  world.installDesktopEntry(world.companionCommand());
  makeDirectories(world.dir / "bin");
  std::filesystem::copy_file(quorlPath(), world.dir / "bin/quorl");
  world.env["PATH"] = (world.dir / "bin") + ":/usr/bin:/bin";
  // The shell finds quorl on PATH and passes the bare name; the desktop entry decides.
  const auto result = world.run({"-c", "exec -a quorl quorl say bare"}, {}, "/bin/bash");
  EXPECT_EQ(result.status, 0);
  EXPECT_GE(result.seconds, 1.5);
  EXPECT_EQ(world.waitForEvents(1).size(), 1u);
}

}  // namespace
}  // namespace quorl::testing
