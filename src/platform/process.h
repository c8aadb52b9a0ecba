// SPDX-License-Identifier: GPL-3.0-or-later
// The process's own surroundings: arguments, environment, clock, standard streams.
#pragma once

#include <simdjson.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace quorl::platform {

// The current working directory as UTF-8 text; empty when it cannot be had (for
// instance when the directory has been removed).
std::string currentDirectoryPath();

// The program path the process was started with (its first argument), as given.
std::string programPath();

// The value of an environment variable as UTF-8 text; none when it is not set.
std::optional<std::string> environmentValue(const char* name);

// Bytes followed by simdjson::SIMDJSON_PADDING bytes of spare room that the JSON reader
// may read past their end. The room is not cleared: a large file costs no zero-filling.
struct PaddedBytes {
  std::unique_ptr<char[]> storage;
  std::size_t size = 0;
  std::string_view bytes() const { return {storage.get(), size}; }
};

// Reads a descriptor to end of file. A descriptor with nothing to read yet (a
// non-blocking pipe) is waited for; only end of file or an error other than EINTR ends
// the reading.
PaddedBytes readToEnd(int fd);

// Standard input read to end of file; empty when it cannot be read at all.
PaddedBytes readStandardInputToEnd();

// Writes every byte to a descriptor, continuing short and interrupted writes; stops
// quietly on error (a reader that has gone included) and then returns false.
bool writeAll(int fd, std::string_view bytes);

// writeAll to standard output and to standard error.
bool writeStandardOutput(std::string_view bytes);
bool writeStandardError(std::string_view bytes);

// Makes a write to a pipe or socket whose reader has gone fail like any other write
// instead of ending the process. Programs started later get the default again.
void ignoreBrokenPipes();

// The number of processors this process may run on; at least 1.
std::size_t processorCount();

// Sleeps the calling thread.
void sleepForSeconds(double seconds);

// Ends the process with the status.
[[noreturn]] void exitProcess(int status);

}  // namespace quorl::platform
