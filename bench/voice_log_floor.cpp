// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of the voice log benchmark: what any program that prints the log must do at
// least. It reads the whole log with read() into one buffer with simdjson's padding
// after it, checks that it is UTF-8, and parses every line with simdjson's DOM (one
// parser, in place); it writes nothing.
//
//   voice_log_floor FILE
#include <fcntl.h>
#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string_view>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: voice_log_floor FILE\n", stderr);
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) return 1;
  const auto size = static_cast<std::size_t>(info.st_size);
  auto buffer = std::make_unique_for_overwrite<char[]>(size + simdjson::SIMDJSON_PADDING);
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t got = ::read(fd, buffer.get() + filled, size - filled);
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(fd);
  std::string_view log(buffer.get(), filled);
  if (!simdjson::validate_utf8(log.data(), log.size())) log = {};
  simdjson::dom::parser parser;
  std::size_t entries = 0;
  while (!log.empty()) {
    const auto end = log.find('\n');
    const std::string_view line = log.substr(0, end);
    log.remove_prefix(end == std::string_view::npos ? log.size() : end + 1);
    if (line.empty()) continue;
    simdjson::dom::element root;
    if (parser.parse(line.data(), line.size(), false).get(root)) continue;
    if (root.is_object() || root.is_array()) ++entries;
  }
  return entries == 0 ? 3 : 0;
}
