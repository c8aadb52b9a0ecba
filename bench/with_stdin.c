// SPDX-License-Identifier: GPL-3.0-or-later
/* with_stdin FILE PROGRAM [ARGUMENT...]: runs PROGRAM with FILE as its standard input.
   hyperfine before 1.16 has no --input and, with --shell=none, no redirection; this
   replaces itself with PROGRAM (execv, no fork), so what it adds to a timed run is one
   exec of a small static program, which the benchmark measures on its own. */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fputs("usage: with_stdin FILE PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0 || dup2(fd, STDIN_FILENO) < 0) {
    perror(argv[1]);
    return 1;
  }
  execv(argv[2], argv + 2);
  perror(argv[2]);
  return 127;
}
