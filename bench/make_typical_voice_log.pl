#!/usr/bin/perl
# SPDX-License-Identifier: GPL-3.0-or-later
# make_typical_voice_log.pl ENTRIES FILE
#
# Writes a voice log as quorlvox writes it in everyday use, the same every time (fixed
# seed): one compact object per line with time, kind, text, mood, cwd, project and
# spoken; commands that finished, Claude Code's sentences, say events, now and then one
# not spoken and a run of dropped events. 1,000 entries is the most quorlvox keeps.
use strict;
use warnings;

my ($count, $path) = @ARGV;
die "usage: make_typical_voice_log.pl ENTRIES FILE\n" unless defined $path;
srand(20261221);

my @projects = qw(webshop quorl dotfiles infra-terraform blog api-gateway);
my @commands = ('make test', 'cargo build', 'npm run build', 'pytest', 'ninja', 'git push',
                'docker compose up', 'terraform plan', 'go test', 'cmake --build build');
my @claude = ('Claude is done', 'Claude needs your permission to use Bash',
              'Claude is waiting for your input', 'Claude stopped with an error',
              'Claude wants to run: npm test');
my @says = ('Build finished, all 214 tests passed', 'Deploy to staging is live',
            "The caf\x{e9} menu is ready", 'Backup done: 3.2 gigabytes in 4 minutes',
            'Reminder: stand-up in five minutes');
utf8::encode($_) for @says;
my @moods = ('', '', '', 'happy', 'sad', 'urgent', 'calm');

sub seconds {
  my $s = int(rand(400)) + 10;
  return $s < 60 ? "$s seconds" : int($s / 60) . ' minutes and ' . ($s % 60) . ' seconds';
}

open(my $out, '>', $path) or die "$path: $!\n";
my $time = 1766300000;
for my $i (1 .. $count) {
  $time += rand(90);
  my $project = $projects[int(rand(@projects))];
  my $cwd = "/home/sam/src/$project" . (rand() < 0.3 ? '/src/components' : '');
  my ($kind, $text, $mood);
  my $pick = rand();
  if ($pick < 0.55) {
    my $command = $commands[int(rand(@commands))];
    my $ok = rand() < 0.8;
    ($kind, $mood) = ('command', $ok ? 'happy' : 'sad');
    $text = "$project: $command " . ($ok ? 'succeeded in ' : 'failed with status 2 after ') . seconds();
  } elsif ($pick < 0.9) {
    ($kind, $text, $mood) = ('claude', "$project: " . $claude[int(rand(@claude))], 'calm');
  } else {
    ($kind, $text, $mood) = ('say', $says[int(rand(@says))], $moods[int(rand(@moods))]);
  }
  my $spoken = rand() < 0.95 ? 'true' : 'false';
  if ($i % 250 == 0) {
    ($kind, $text, $mood, $cwd, $project, $spoken) =
      ('dropped', '37 events dropped: 30 command, 7 claude', '', '', '', 'false');
  }
  printf $out "{\"cwd\":\"%s\",\"kind\":\"%s\",\"mood\":\"%s\",\"project\":\"%s\",\"spoken\":%s,\"text\":\"%s\",\"time\":%.6f}\n",
    $cwd, $kind, $mood, $project, $spoken, $text, $time;
}
close($out) or die "$path: $!\n";
