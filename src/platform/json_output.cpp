// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/json_output.h"

#include <algorithm>
#include <memory>

namespace quorl::platform::json_writer {

// Lends a JsonBytes out as a raw cursor and end, and swaps in larger storage when the room runs
// out. The size is set only by closeOutput, so bytes written since openOutput do not count before
// it. Outputs of one thread share one WriterState.
WriterState& writerState() {
  thread_local WriterState state;
  return state;
}

Output openOutput(JsonBytes& bytes, JsonStyle style) {
  return {bytes.data.get() + bytes.size, bytes.data.get() + bytes.capacity, &bytes, style,
          &writerState()};
}

void closeOutput(const Output& out) {
  out.bytes->size = static_cast<std::size_t>(out.cursor - out.bytes->data.get());
}

void grow(Output& out, std::size_t more) {
  JsonBytes& bytes = *out.bytes;
  const std::size_t used = static_cast<std::size_t>(out.cursor - bytes.data.get());
  const std::size_t size = std::max({bytes.capacity * 2, used + more, std::size_t{64 * 1024}});
  auto grown = std::make_unique_for_overwrite<char[]>(size);
  if (used > 0) std::memcpy(grown.get(), bytes.data.get(), used);
  bytes.data = std::move(grown);
  bytes.capacity = size;
  // The old buffer is freed by now, so both pointers are rebuilt from the offset.
  out.cursor = bytes.data.get() + used;
  out.end = bytes.data.get() + size;
}

}  // namespace quorl::platform::json_writer
