#!/usr/bin/perl
# SPDX-License-Identifier: GPL-3.0-or-later
# make_voice_log.pl ENTRIES VALID_FILE FULL_FILE
#
# Writes a synthetic voice log of ENTRIES lines, the same every time (fixed seed).
# VALID_FILE holds only lines that are one JSON object or array; FULL_FILE holds the same
# lines with a few that `quorl voice-log` must drop (plain text, scalars, a broken object,
# an empty line) spread between them. The entries mix strings with escapes (\n, \", \\,
# \t, \u00e9, \/), raw non-ASCII text, slashes, integers, doubles, booleans, null, nested
# arrays and objects, keys in no sorted order, and now and then a key given twice.
use strict;
use warnings;

my ($count, $validPath, $fullPath) = @ARGV;
die "usage: make_voice_log.pl ENTRIES VALID_FILE FULL_FILE\n" unless defined $fullPath;
srand(20261220);

# UTF-8 bytes, written out as they are.
my @phrases = map { my $s = $_; utf8::encode($s); $s } (
  'build finished', 'run the tests again', 'open grid.cpp',
  "caf\x{e9} cr\x{e8}me, s'il vous pla\x{ee}t", "\x{65e5}\x{672c}\x{8a9e}\x{306e}\x{30c6}\x{30ad}\x{30b9}\x{30c8}",
  "na\x{ef}ve fa\x{e7}ade", "\x{1f3a4} dict\x{e9}e", "\x{dc}n\x{ef}c\x{f6}d\x{e9} text",
  'push to origin/main', 'what does \"flaky\" mean?', 'stop the watcher',
  "\x{417}\x{430}\x{43f}\x{443}\x{441}\x{442}\x{438} \x{442}\x{435}\x{441}\x{442}\x{44b}",
);
my @words = qw(run the tests build open file commit push stop watch grid cell row);
my @notes = ('one\ntwo \"2\"', 'caf\u00e9 \\\\ x\ty', 'a\/b\/c', 'to \u2192 arrow', 'plain');

# A few fixed key orders, none of them sorted, picked per entry.
my $fieldCount = 9;
my @orders;
for (1 .. 32) {
  my @order = (0 .. $fieldCount - 1);
  for (my $k = $#order; $k > 0; --$k) {
    my $j = int(rand($k + 1));
    @order[$k, $j] = @order[$j, $k];
  }
  push @orders, \@order;
}

sub number {
  my $r = rand();
  return sprintf('%.5f', $r * 10) if $r < 0.6;
  return sprintf('%.3e', $r * 1e-5) if $r < 0.8;
  return int($r * 1e6) - 500000;
}

sub entry {
  my ($i) = @_;
  my $words = '';
  my $t = 0;
  for (0 .. $i % 2) {
    my $end = $t + 0.1 + rand(0.5);
    $words .= ',' if $words ne '';
    $words .= sprintf('{"w":"%s","s":%.2f,"e":%.2f}', $words[$i % @words], $t, $end);
    $t = $end;
  }
  my @fields = (
    '"text":"' . $phrases[int(rand(@phrases))] . '"',
    sprintf('"when":%.4f', 1797800000 + $i * 3.25 + rand()),
    '"id":' . $i,
    '"conf":' . number(),
    '"final":' . ($i % 5 ? 'true' : 'false'),
    '"alt":null',
    '"path":"/u/dana/p' . ($i % 97) . '"',
    '"words":[' . $words . ']',
    '"meta":{"z":' . (-$i) . ',"a":[1,2.5,[true,null,-0.0]],"e":{},"n":"' . $notes[$i % @notes] . '"}',
  );
  my $line = '{' . join(',', @fields[@{$orders[$i % @orders]}]);
  $line .= ',"id":-1,"id":' . $i if $i % 1000 == 7;  # the last one counts
  return $line . '}';
}

my @dropped = ('plain text, not JSON', '42', '"just a string"', '{"broken":', '', 'true', 'null');
open(my $valid, '>:raw', $validPath) or die "$validPath: $!\n";
open(my $full, '>:raw', $fullPath) or die "$fullPath: $!\n";
my $every = int($count / (@dropped + 1)) || 1;
my $next = 0;
for my $i (1 .. $count) {
  my $line = $i % 5000 == 3 ? '["say",' . $i . ',{"b":2,"a":"\u00e9"},[]]' : entry($i);
  print $valid $line, "\n";
  print $full $line, "\n";
  print $full $dropped[$next++], "\n" if $i % $every == 0 && $next < @dropped;
}
close($valid) or die "$validPath: $!\n";
close($full) or die "$fullPath: $!\n";
