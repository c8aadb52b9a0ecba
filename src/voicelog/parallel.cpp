// SPDX-License-Identifier: GPL-3.0-or-later
#include "voicelog/parallel.h"

#include <simdjson.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/json.h"
#include "voicelog/entries.h"

namespace quorl::voicelog {
namespace {

// The pieces of one slice's output, in order, until the slice is done.
struct SliceOutput {
  std::deque<platform::JsonBytes> pieces;
  bool complete = false;
};

// What the workers and the calling thread share, under `mutex`.
struct Shared {
  std::string_view log;
  std::size_t sliceBytes;
  std::size_t slices;
  std::size_t window;  // how far ahead of the writing the workers may take slices
  std::size_t budget;  // how many bytes of output may wait to be written

  std::mutex mutex;
  std::condition_variable finished;  // a piece is ready, or a worker failed
  std::condition_variable room;      // the writing moved on, or everything stops
  std::size_t next = 0;              // the next slice for a worker to take
  std::size_t written = 0;           // slices handed on so far
  std::size_t held = 0;              // bytes of the pieces not yet handed on
  bool stop = false;
  bool failed = false;
  std::unique_ptr<SliceOutput[]> outputs;
  std::vector<platform::JsonBytes> spare;  // written pieces, for the workers to reuse
};

// Where slice `index` begins: at the first line that begins at or after index *
// sliceBytes. Every line lies wholly in one slice.
std::size_t sliceStart(const Shared& shared, std::size_t index) {
  const std::size_t from = index * shared.sliceBytes;
  if (index == 0) return 0;
  if (from >= shared.log.size()) return shared.log.size();
  const void* feed =
      std::memchr(shared.log.data() + from - 1, '\n', shared.log.size() - (from - 1));
  return feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - shared.log.data()) + 1
              : shared.log.size();
}

// How many pieces of one slice may wait to be written.
constexpr std::size_t kQueuedPieces = 4;

// Takes slices in order and writes each in pieces of about kVoiceLogChunkBytes. A worker
// waits while its slice has kQueuedPieces waiting, and one ahead of the writing also
// while too much output waits in all; the one whose slice is being written waits only
// for its own pieces to go, so the writing always moves on.
void work(Shared& shared) {
  try {
    simdjson::dom::parser parser;
    for (;;) {
      std::size_t index;
      {
        std::unique_lock lock(shared.mutex);
        shared.room.wait(lock, [&] {
          return shared.stop || shared.next >= shared.slices ||
                 (shared.next < shared.written + shared.window && shared.held <= shared.budget);
        });
        if (shared.stop || shared.next >= shared.slices) return;
        index = shared.next++;
      }
      const std::size_t start = sliceStart(shared, index);
      // The slice's last line is followed by the next slice, or by the log's padding.
      std::string_view lines = shared.log.substr(start, sliceStart(shared, index + 1) - start);
      for (bool last = false; !last;) {
        platform::JsonBytes out;
        {
          std::lock_guard lock(shared.mutex);
          if (!shared.spare.empty()) {
            out = std::move(shared.spare.back());
            shared.spare.pop_back();
          }
        }
        out.size = 0;
        platform::reserveBytes(out, kVoiceLogChunkBytes + 64 * 1024);
        lines = writeEntries(lines, parser, out, kVoiceLogChunkBytes);
        last = lines.empty();
        {
          std::unique_lock lock(shared.mutex);
          shared.held += out.size;
          shared.outputs[index].pieces.push_back(std::move(out));
          shared.outputs[index].complete = last;
          shared.finished.notify_one();
          if (!last) {
            shared.room.wait(lock, [&] {
              return shared.stop || (shared.outputs[index].pieces.size() < kQueuedPieces &&
                                     (index == shared.written || shared.held <= shared.budget));
            });
            if (shared.stop) return;
          }
        }
      }
    }
  } catch (...) {
    // Out of memory, say: the output ends where the pieces stop coming.
    std::lock_guard lock(shared.mutex);
    shared.failed = true;
    shared.finished.notify_one();
  }
}

// Stops the workers and waits for them, however the writing ended.
struct Workers {
  Shared& shared;
  std::vector<std::thread> threads;
  ~Workers() {
    {
      std::lock_guard lock(shared.mutex);
      shared.stop = true;
    }
    shared.room.notify_all();
    for (auto& thread : threads) thread.join();
  }
};

}  // namespace

bool writeVoiceLogInParallel(std::string_view log, const VoiceLogWrite& write,
                             VoiceLogThreads threads) {
  Shared shared;
  shared.log = log;
  shared.sliceBytes = std::max<std::size_t>(threads.sliceBytes, 1);
  shared.slices = (log.size() + shared.sliceBytes - 1) / shared.sliceBytes;
  shared.window = 2 * threads.workers + 2;
  shared.budget = 4 * kVoiceLogChunkBytes * threads.workers;
  shared.outputs = std::make_unique<SliceOutput[]>(shared.slices);

  Workers workers{shared, {}};
  workers.threads.reserve(threads.workers);
  for (std::size_t i = 0; i < threads.workers && i < shared.slices; ++i) {
    try {
      workers.threads.emplace_back(work, std::ref(shared));
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones started do the work
    }
  }
  if (workers.threads.empty() && shared.slices > 0) return false;

  // Each entry comes with a separator; the first one's loses its comma.
  bool any = false;
  for (std::size_t index = 0; index < shared.slices; ++index) {
    for (;;) {
      platform::JsonBytes out;
      {
        std::unique_lock lock(shared.mutex);
        SliceOutput& slice = shared.outputs[index];
        shared.finished.wait(
            lock, [&] { return !slice.pieces.empty() || slice.complete || shared.failed; });
        if (slice.pieces.empty()) {
          if (!slice.complete) return true;  // a worker failed
          shared.written = index + 1;
          break;
        }
        out = std::move(slice.pieces.front());
        slice.pieces.pop_front();
        shared.held -= out.size;
      }
      shared.room.notify_all();
      std::string_view piece = out.view();
      bool taken = true;
      if (!piece.empty()) {
        if (!any) {
          taken = write("[");
          piece.remove_prefix(1);
          any = true;
        }
        taken = taken && write(piece);
      }
      {
        std::lock_guard lock(shared.mutex);
        if (shared.spare.size() < shared.window) shared.spare.push_back(std::move(out));
      }
      if (!taken) return true;
    }
    shared.room.notify_all();
  }
  (void)write(any ? "\n]\n" : "[]\n");
  return true;
}

}  // namespace quorl::voicelog
