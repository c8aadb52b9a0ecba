#!/usr/bin/perl
# SPDX-License-Identifier: GPL-3.0-or-later
# make_edge_log.pl FILE
#
# Writes a voice log of edge cases for the byte-for-byte check of `quorl voice-log`
# (tests/voice_log_identical.sh), the same every time: escapes at every place around
# 16-byte boundaries, keys that share long prefixes or differ only late, keys holding
# \u0000, objects of more than 32 keys, repeated keys, deep nesting, numbers of every
# form, text that simdjson refuses but JSON allows, long strings and lines, and lines
# that must be dropped. All of it is well-formed UTF-8, so that no line is lost for
# another's sake.
use strict;
use warnings;

my ($path) = @ARGV;
die "usage: make_edge_log.pl FILE\n" unless defined $path;
open(my $out, '>:raw', $path) or die "$path: $!\n";
sub line { print $out @_, "\n"; }

# A small fixed generator, so that the log does not depend on Perl's rand.
my $state = 20261221;
sub next_random {  # 31 bits
  $state = ($state * 1103515245 + 12345) % 2147483648;
  return $state;
}
sub pick { my ($n) = @_; return next_random() % $n; }

my @escapes = ('\"', '\\\\', '\/', '/', '\n', '\t', '\r', '\b', '\f', '\u0000', '\u001f',
  '\u007f', '\u00e9', '\u2028', '\ud83d\ude00', "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x8E\xA4",
  "\xEF\xBF\xBF", "\xEF\xB7\x90", '\ufffe', '\u0008');

# Escapes and multi-byte characters at every place of strings 0 to 40 bytes long.
for my $length (0 .. 40) {
  my @values;
  for my $at (0 .. $length) {
    my $escape = $escapes[($length + $at) % @escapes];
    push @values, '"' . ('a' x $at) . $escape . ('b' x ($length - $at)) . '"';
  }
  line('[' . join(',', @values) . ']');
  # The same as keys.
  my @members;
  for my $at (0 .. $length) {
    my $escape = $escapes[($length * 3 + $at) % @escapes];
    push @members, '"' . ('k' x $at) . $escape . ('z' x ($length - $at)) . '":' . $at;
  }
  line('{' . join(',', @members) . '}');
}
# Runs of escapes, and every byte that needs one.
line('["' . join('', map { sprintf('\u%04x', $_) } 0 .. 0x7f) . '"]');
line('["' . ('\"' x 40) . '","' . ('\\\\' x 33) . '","' . ('/' x 17) . '","' . ('\n' x 16) . '"]');

# Keys that share long prefixes, differ only late, or are prefixes of each other.
for my $prefix (1, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100) {
  my $p = join('', map { chr(97 + ($_ % 26)) } 1 .. $prefix);
  my @keys = map { "$p$_" } ('z', 'a', 'm', '', 'aa', "\xC3\xA9", 'A', '0', '~', "\x7f");
  my @order = @keys;
  for (my $k = $#order; $k > 0; --$k) {
    my $j = pick($k + 1);
    @order[$k, $j] = @order[$j, $k];
  }
  line('{' . join(',', map { "\"$order[$_]\":$_" } 0 .. $#order) . '}');
}
line('{"aaa":1,"aa":2,"a":3,"":4,"aaaa":5,"b":6,"ab":7}');
# \u0000 in keys: before, inside, at the end, alone, and next to the same key without it.
line('{"a\u0000":1,"a":2,"a\u0000b":3,"\u0000":4,"\u0000\u0000":5,"b\u0000a":6,"":7,"a\u0001":8}');
line('{"x\u0000y":{"x\u0000":1,"x":2},"x\u0000y":[3]}');
# Bytes above 0x7f sort after ASCII.
line("{\"\xC3\xA9\":1,\"z\":2,\"\xF0\x9F\x8E\xA4\":3,\"\x7f\":4,\"\xE2\x82\xAC\":5,\"\\u00ff\":6}");

# Objects with more than 32 keys, in random order, some with repeats.
for my $count (31, 32, 33, 34, 48, 64, 65, 100, 257, 1000) {
  for my $repeats (0, 1) {
    my @keys = map { sprintf('key%04d', ($_ * 7919) % ($count * 3)) } 1 .. $count;
    push @keys, map { $keys[pick(scalar @keys)] } 1 .. 5 if $repeats;
    my @members = map { "\"$keys[$_]\":$_" } 0 .. $#keys;
    for (my $k = $#members; $k > 0; --$k) {
      my $j = pick($k + 1);
      @members[$k, $j] = @members[$j, $k];
    }
    line('{' . join(',', @members) . '}');
  }
}
# The same key sequence again and again, as in a real log.
for my $i (1 .. 20) {
  line("{\"text\":\"say $i\",\"when\":$i.5,\"id\":$i,\"conf\":0.$i,\"final\":true,\"alt\":null}");
}

# Repeated keys: the last one counts, at every depth.
line('{"k":1,"k":2}');
line('{"k":1,"a":0,"k":2,"z":{"x":1,"x":[3],"x":{"y":1,"y":2}},"k":3}');
line('{"same":1,"same":2,"same":3,"same":4,"same":5,"same":6,"same":7,"same":8,"same":9}');
line('{"b":1,"a":2,"b":3,"a":4,"c":{"d":5,"d":{"e":6}},"b":[7]}');
line('[{"r":1,"r":2},{"r":3},[{"s":4,"s":5}]]');

# Deep nesting, beyond the 32 levels that the indentation copies in one piece, and at
# the reader's limit (lines too deep are dropped).
for my $depth (1, 31, 32, 33, 34, 64, 100, 500, 1000, 1023, 1024, 1025, 2000) {
  line(('[' x $depth) . '1' . (']' x $depth));
  line(('{"d":' x $depth) . '"end"' . ('}' x $depth));
}
line('{"a":[{"b":[{"c":[{},[],{"e":[[[]]]}]}]}],"f":{}}');

# Numbers of every form.
line('[0,-0,1,-1,9223372036854775807,-9223372036854775808,9223372036854775808,'
  . '18446744073709551615,18446744073709551616,-9223372036854775809,'
  . '123456789012345678901234567890,-123456789012345678901234567890]');
line('[0.0,-0.0,1.0,1.5,-2.5,0.1,0.2,0.3,1e-3,0.001,1e-4,1e-7,0.000001,123456.789,'
  . '1e5,1e15,1e16,1e21,1e22,1e23,1e300,1.7976931348623157e308,5e-324,2.2250738585072014e-308,'
  . '4.9406564584124654e-324,1e-400,1e400,-1e400,1E+2,1e-2,12345678901234567890.5,'
  . '9007199254740993,9007199254740992.0,0.30000000000000004,3.141592653589793,2.718281828459045]');
my @doubles;
for my $i (1 .. 4000) {
  my $bits = (next_random() << 33) | (next_random() << 2) | pick(4);
  my $value = unpack('d', pack('Q', $bits));
  next if $value != $value || $value * 0 != 0;  # NaN or infinite
  push @doubles, sprintf('%.17g', $value);
}
while (my @some = splice(@doubles, 0, 100)) { line('[' . join(',', @some) . ']'); }
my @decimals;
for my $i (1 .. 4000) {
  my $digits = pick(9);
  my $whole = next_random() * 50 + pick(50);
  push @decimals, sprintf('%s%.*f', pick(4) ? '' : '-', $digits, $whole / 10**$digits);
}
while (my @some = splice(@decimals, 0, 100)) { line('[' . join(',', @some) . ']'); }
line('[' . join(',', map { (1 << $_) - 1, 1 << $_, -(1 << $_) } 0 .. 62) . ']');

# What JSON allows and simdjson refuses: a byte order mark, lone surrogates.
line("\xEF\xBB\xBF{\"bom\":true}");
line('["cut \ud83d","\udc00x","\ude00\ud83d","\ud83d\ud83d\ude00",{"\ud800":"key"}]');

# White space around values, carriage returns.
line(" \t{\"spaced\" : [ 1 , 2 ] }\t ");
line("{\"crlf\":1}\r");
line("\r\n");

# Long strings and a line of more than 1 MiB, with escapes throughout.
line('["' . ('x' x 70000) . '","' . ('\n/' x 40000) . '"]');
line('{"long":"' . ('abcdefghijklmno\"' x 70000) . '"}');
line('[' . join(',', map { "\"item $_ \\u00e9\"" } 1 .. 60000) . ']');

# Lines that must be dropped, between good ones.
my @dropped = ('plain text', '42', '"just a string"', 'true', 'null', '{"broken":', '{} {}',
  '[1]x', '{"a":1,}', '[01]', '{"a":NaN}', '[1] // comment', "{'a':1}", '["tab\there"]',
  "[\"bom\xEF\xBB\xBFinside\"]x", "{123456789012345678901234567890:1}", '["\ud800\u12"]',
  "\xEF\xBB\xBF\xEF\xBB\xBF{}", " \xEF\xBB\xBF[]", '[1e400e]', '[-]', '{"a" 1}', '[,]', '   ',
  "\r", '{"unterminated');
for my $i (0 .. $#dropped) {
  line("{\"before\":$i}");
  line($dropped[$i]);
}
line('');
line('');
line('{"after":"the empty lines"}');
print $out '{"last":"no line feed"}';
close($out) or die "$path: $!\n";
