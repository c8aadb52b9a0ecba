// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/commands/command_name.h"

#include <gtest/gtest.h>

namespace quorlvox::sentences {
namespace {

// Feeds shell command lines to commandNameOf and compares both fields of the CommandName that
// comes back. A row passes through the whole path: splitting into segments, choosing the segment
// that decides the status, then skipping assignments and wrappers to reach the program. The rows
// share no state, so their order is free and a new one can go beside its relatives.
TEST(CommandName, TheCommandThatDecidedAndTheNameItIsKnownBy) {
  struct Case {
    const char* line;
    // The last path component with its file ending kept: "./sync.sh" gives "sync.sh" here, while
    // the name drops the ending.
    const char* program;
    // A second word joins only when it directly follows the program and is plain, so "make -j8
    // test" stays "make". Empty when no program is found.
    const char* name;
  };
  // In "cargo test |& grep -v warning | less" the search walks back from the last segment, passes
  // less and grep as filters and stops at cargo. In "sudo -Eu deploy ./deploy.sh" the u ends its
  // cluster, so "deploy" is taken as its value and skipped.
  const Case cases[] = {
      {"make", "make", "make"},
      {"make test -j8", "make", "make test"},
      {"make -j8 test", "make", "make"},
      {"/usr/bin/ninja -C build", "ninja", "ninja"},
      {"./configure --prefix=/usr", "configure", "configure"},
      {"CC=clang CXX=clang++ cmake -S . -B b", "cmake", "cmake"},
      {"sudo apt-get upgrade", "apt-get", "apt-get upgrade"},
      {"sudo -E env A=1 nice -n 5 time cargo build --release", "cargo", "cargo build"},
      // Wrapper options whose value is the next word, in short, clustered and long forms.
      {"sudo -u root make install", "make", "make install"},
      {"sudo -Eu deploy ./deploy.sh", "deploy.sh", "deploy"},
      {"sudo -uroot make", "make", "make"},
      {"sudo --user root --group=wheel make", "make", "make"},
      {"doas -u www nginx -t", "nginx", "nginx"},
      {"env -u HOME -C /tmp ls", "ls", "ls"},
      {"time -f %e nice -n 19 -- cargo test", "cargo", "cargo test"},
      {"exec -a name server", "server", "server"},
      {"timeout 5m cargo test", "cargo", "cargo test"},
      {"sudo -- rm -rf build", "rm", "rm"},
      {"git push origin main", "git", "git push"},
      // Scripts and runners: the script's own name.
      {"npm run build", "npm", "npm run build"},
      {"yarn run lint --fix", "yarn", "yarn run lint"},
      {"npm test", "npm", "npm test"},
      {"python3 etl.py --day 3", "python3", "etl"},
      {"python3.11 -u scripts/etl.py", "python3.11", "etl"},
      {"python3 -m pytest -x", "python3", "pytest"},
      {"python3 -c 'print(1)'", "python3", "python3"},
      {"node --inspect server.mjs", "node", "server"},
      {"bash -x ./sync.sh", "bash", "sync"},
      {"./sync.sh", "sync.sh", "sync"},
      {"~/bin/backup.py --all", "backup.py", "backup"},
      // Lists and pipelines: the command whose status the line has.
      {"cd build && make -j8", "make", "make"},
      {"make&&make install", "make", "make install"},
      {"sleep 30; echo done", "echo", "echo done"},
      {"make 2>&1 | tee log", "make", "make"},
      {"cargo test |& grep -v warning | less", "cargo", "cargo test"},
      {"cat data | python3 load.py", "python3", "load"},
      {"make || true", "true", "true"},
      {"make > build.log 2>&1", "make", "make"},
      {"make >build.log", "make", "make"},
      {"make &> build.log", "make", "make"},
      {"echo 'a && b' && make check", "make", "make check"},
      {"(cd x && make)", "make", "make"},
      {"server &", "server", "server"},
      {"  cargo\ttest  ", "cargo", "cargo test"},
      {"", "", ""},
      {"A=1", "", ""},
      {"sudo", "", ""},
      {"|| ;", "", ""},
  };
  for (const Case& c : cases) {
    CommandName name = commandNameOf(c.line);
    // EXPECT lets the remaining rows run after a mismatch, and the streamed line tells which row
    // failed.
    EXPECT_EQ(name.program, c.program) << c.line;
    EXPECT_EQ(name.name, c.name) << c.line;
  }
}

}  // namespace
}  // namespace quorlvox::sentences
