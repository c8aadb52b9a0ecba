#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Reads bench/call_trace.c's records of one quorlvox run and tells the way of its event from
# the bus signal's handler to the return of the voice log's append: the calls that move from
# one source file to another (file-to-file steps), the distinct files, and the files entered
# more than once, counting functions that are not inline. Usage: event_trace.py BINARY TRACE SOURCE_DIR
import collections
import os
import struct
import subprocess
import sys

binary, trace, source = sys.argv[1], sys.argv[2], os.path.realpath(sys.argv[3])
records = []
with open(trace, 'rb') as f:
    data = f.read()
for i in range(0, len(data) - len(data) % 24, 24):
    records.append(struct.unpack_from('<IIQQ', data, i))

addresses = sorted({r[2] for r in records})
out = subprocess.run(['addr2line', '-f', '-C', '-e', binary] + ['%x' % a for a in addresses],
                     capture_output=True, text=True, check=True).stdout.split('\n')
where = {}
for n, a in enumerate(addresses):
    name, place = out[2 * n], out[2 * n + 1]
    path = os.path.realpath(place.rsplit(':', 1)[0]) if not place.startswith('??') else '?'
    where[a] = (name, os.path.relpath(path, source) if path.startswith(source) else path)

# Inline functions and template instances (weak symbols: accessors, constructors, handles'
# members) are not a move to another file: their calls count as staying in the caller's.
weak = set()
for line in subprocess.run(['nm', '--defined-only', binary], capture_output=True, text=True,
                           check=True).stdout.split('\n'):
    parts = line.split()
    if len(parts) == 3 and parts[1] in 'WwVv':
        weak.add(int(parts[0], 16))

start = next(i for i, r in enumerate(records)
             if r[0] == 1 and 'takeEventSignal' in where[r[2]][0])
end = None
depth = 0
for i in range(start, len(records)):
    kind, _, fn, _ = records[i]
    if 'VoiceLog::append' in where[fn][0]:
        if kind == 1:
            depth += 1
        else:
            depth -= 1
            if depth == 0:
                end = i
                break
if end is None:
    sys.exit('no voice log entry after the event')

stacks = collections.defaultdict(list)
steps, dispatches = 0, 0
entered = collections.Counter()  # entries into a file from another file or from outside
files = set()
chain = []
edges = set()
for i, (kind, thread, fn, _) in enumerate(records[:end + 1]):
    stack = stacks[thread]
    name, path = where[fn]
    if kind == 1:
        caller = stack[-1] if stack else None
        if fn in weak:
            stack.append(caller or path)
            continue
        if i >= start:
            files.add(path)
            if caller is None:
                dispatches += 1
                entered[path] += 1
                chain.append('(loop or thread) -> %s %s' % (path, name))
            elif caller != path:
                steps += 1
                edges.add((caller, path))
                entered[path] += 1
                chain.append('%s -> %s %s' % (caller, path, name))
        stack.append(path)
    elif stack:
        stack.pop()

print('file-to-file steps: %d' % steps)
print('distinct file-to-file edges: %d' % len(edges))
print('entries from the loop or a thread start: %d' % dispatches)
print('distinct files: %d' % len(files))
print('files entered more than once: %d' % sum(1 for n in entered.values() if n > 1))
for path, n in entered.most_common():
    if n > 1:
        print('  %3d  %s' % (n, path))
if os.environ.get('EVENT_TRACE_CHAIN'):
    print('\n'.join(chain))
