// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/json_output.h"

namespace quorl::platform::json_writer {
namespace {

// The byte order of two keys: negative, zero or positive.
inline int compareKeys(const Member& a, const Member& b) {
  if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
  // The first min(length, 8) bytes are equal.
  const std::uint32_t shorter = std::min(a.length, b.length);
  if (shorter > 8) {
    if (const int order = std::memcmp(a.key + 8, b.key + 8, shorter - 8)) return order;
  }
  return a.length < b.length ? -1 : a.length > b.length ? 1 : 0;
}

// Objects up to this size are sorted by insertion as their members come, a repeated
// key taking the place of the one before it; larger ones by std::sort.
constexpr std::size_t kInsertionSortMembers = 48;

// Puts member `index` into its place in order[base, end), or in the place of an equal
// key, which it replaces; returns the new end.
std::size_t insertMember(WriterState& state, std::size_t base, std::size_t end,
                         std::uint32_t index) {
  const std::vector<Member>& members = state.members;
  std::vector<std::uint32_t>& order = state.order;
  const Member& added = members[index];
  std::size_t at = end;
  while (at > base) {
    const int c = compareKeys(members[order[at - 1]], added);
    if (c < 0) break;
    if (c == 0) {
      order[at - 1] = index;
      return end;
    }
    --at;
  }
  std::copy_backward(order.begin() + static_cast<std::ptrdiff_t>(at),
                     order.begin() + static_cast<std::ptrdiff_t>(end),
                     order.begin() + static_cast<std::ptrdiff_t>(end + 1));
  order[at] = index;
  return end + 1;
}

// Sorts order[base, end) of a large object by key, and within one key by position, then
// keeps the last of every run, as a dictionary would; returns the new end.
std::size_t sortMembers(WriterState& state, std::size_t base, std::size_t end) {
  const std::vector<Member>& members = state.members;
  std::vector<std::uint32_t>& order = state.order;
  const auto first = order.begin() + static_cast<std::ptrdiff_t>(base);
  const auto last = order.begin() + static_cast<std::ptrdiff_t>(end);
  std::sort(first, last, [&members](std::uint32_t a, std::uint32_t b) {
    const int c = compareKeys(members[a], members[b]);
    return c != 0 ? c < 0 : a < b;
  });
  auto kept = first;
  for (auto it = first; it != last; ++it) {
    if (it + 1 != last && compareKeys(members[*it], members[*(it + 1)]) == 0) continue;
    *kept++ = *it;
  }
  return base + static_cast<std::size_t>(kept - first);
}

// True when `known` holds the order of the members from `first` on.
bool isKnown(const KnownOrder& known, std::uint64_t hash, const Member* first, std::size_t count) {
  if (known.hash != hash || known.count != count) return false;
  const char* tail = known.tails.data();
  for (std::size_t i = 0; i < count; ++i) {
    const Member& member = first[i];
    if (member.prefix != known.prefixes[i] || member.length != known.lengths[i]) return false;
    if (member.length > 8) {
      if (std::memcmp(member.key + 8, tail, member.length - 8) != 0) return false;
      tail += member.length - 8;
    }
  }
  return true;
}

void remember(KnownOrder& known, std::uint64_t hash, const Member* first, std::size_t count,
              const std::uint32_t* order, std::size_t written, std::size_t memberBase) {
  known.hash = hash;
  known.count = count;
  known.prefixes.resize(count);
  known.lengths.resize(count);
  known.tails.clear();
  for (std::size_t i = 0; i < count; ++i) {
    known.prefixes[i] = first[i].prefix;
    known.lengths[i] = first[i].length;
    if (first[i].length > 8) known.tails.append(first[i].key + 8, first[i].length - 8);
  }
  known.order.resize(written);
  for (std::size_t i = 0; i < written; ++i) {
    known.order[i] = static_cast<std::uint8_t>(order[i] - memberBase);
  }
}

}  // namespace

std::size_t orderMembers(WriterState& state, std::size_t memberBase, std::size_t base,
                         std::uint64_t hash) {
  std::vector<Member>& members = state.members;
  std::vector<std::uint32_t>& order = state.order;
  const std::size_t count = members.size() - memberBase;
  order.resize(base + count + 1);
  std::size_t end = base;
  if (count <= 2) {
    for (std::size_t i = 0; i < count; ++i) {
      end = insertMember(state, base, end, static_cast<std::uint32_t>(memberBase + i));
    }
  } else if (count <= kInsertionSortMembers) {
    KnownOrder& known = state.known[hash % kKnownOrders];
    if (isKnown(known, hash, members.data() + memberBase, count)) {
      for (const std::uint8_t position : known.order) {
        order[end++] = static_cast<std::uint32_t>(memberBase + position);
      }
    } else {
      for (std::size_t i = 0; i < count; ++i) {
        end = insertMember(state, base, end, static_cast<std::uint32_t>(memberBase + i));
      }
      remember(known, hash, members.data() + memberBase, count, order.data() + base, end - base,
               memberBase);
    }
  } else {
    for (std::size_t i = 0; i < count; ++i)
      order[end++] = static_cast<std::uint32_t>(memberBase + i);
    end = sortMembers(state, base, end);
  }
  return end;
}

}  // namespace quorl::platform::json_writer
