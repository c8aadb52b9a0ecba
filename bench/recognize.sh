# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by bench/intelligibility.sh and the test that keeps the default English voice
# clear: what Debian's pocketsphinx, with its generic US English model, hears in WAV files.

pocketsphinxModel=/usr/share/pocketsphinx/model/en-us

# recognize DIR OUT [GRAMMAR EXTRA]: transcribes every DIR/*.wav (any rate, 16-bit mono)
# and writes one line per file to OUT, "NAME<TAB>WORDS HEARD", in the order of the names.
# With GRAMMAR, pocketsphinx chooses among the sentences of that JSGF grammar rather than
# follow its language model, with the words of EXTRA (dictionary lines, "WORD PHONES...")
# beside its own: given two ways of saying a word, which one it heard.
recognize() {
  local dir=$1 out=$2 work name
  work=$(mktemp -d)
  for name in "$dir"/*.wav; do
    name=$(basename "$name" .wav)
    sox "$dir/$name.wav" -r 16000 -c 1 -b 16 "$work/$name.wav"
    echo "$name" >>"$work/list"
  done
  local model=(-lm "$pocketsphinxModel/en-us.lm.bin")
  cat "$pocketsphinxModel/cmudict-en-us.dict" >"$work/dict"
  if (($# > 2)); then
    model=(-jsgf "$3")
    cat "$4" >>"$work/dict"
  fi
  pocketsphinx_batch -hmm "$pocketsphinxModel/en-us" "${model[@]}" -dict "$work/dict" \
    -ctl "$work/list" -cepdir "$work" -cepext .wav -adcin yes -adchdr 44 -hyp "$work/hyp" \
    -logfn /dev/null
  # Lines of "WORDS (NAME SCORE)".
  sed -E 's/^(.*) ?\(([^ ]+) [-0-9]+\)$/\2\t\1/; s/ +$//' "$work/hyp" | sort >"$out"
  rm -rf "$work"
}

# The Perl the scoring below shares: the outcome words, and a text's words as they are
# said (lower case, no punctuation, numbers as words: 101 is "one hundred one").
saidWordsPerl='
    use strict; use warnings;
    our @outcomes = qw(succeeded failed finished interrupted done asks waiting needs started
      resumed ended stopped uses compacting ready passed);
    my @ones = qw(zero one two three four five six seven eight nine ten eleven twelve
      thirteen fourteen fifteen sixteen seventeen eighteen nineteen);
    my @tens = qw(x x twenty thirty forty fifty sixty seventy eighty ninety);
    # A whole number below a million as it is said.
    sub said {
      my $n = shift;
      return "$ones[$n]" if $n < 20;
      return $tens[int($n / 10)] . ($n % 10 ? " $ones[$n % 10]" : "") if $n < 100;
      return "$ones[int($n / 100)] hundred" . ($n % 100 ? " " . said($n % 100) : "") if $n < 1000;
      return said(int($n / 1000)) . " thousand" . ($n % 1000 ? " " . said($n % 1000) : "");
    }
    sub words {
      my $t = lc shift; $t =~ s/\x27//g; $t =~ s/[^a-z0-9 ]+/ /g;
      $t =~ s/\b(\d{1,6})\b/said($1)/ge;
      grep { length } split / +/, $t;
    }
'

# scoreWords REFERENCE HEARD: both "NAME<TAB>WORDS" files, one line per name. Prints
# "ERRORS REFERENCE-WORDS OUTCOMES KEPT": the word errors (substitutions, deletions and
# insertions, by edit distance over words without case or punctuation, numbers as they are
# said), the reference's
# words, and of the sentences that hold an outcome word (succeeded, failed, done, ...)
# how many were heard with it.
scoreWords() {
  perl -e "$saidWordsPerl"'
    sub lines { my %h; open my $f, "<", shift or die; while (<$f>) { chomp; my ($n, $w) = split /\t/, $_, 2; $h{$n} = $w // "" } %h }
    my %ref = lines($ARGV[0]); my %hyp = lines($ARGV[1]);
    my ($errors, $total, $outcomes, $kept) = (0, 0, 0, 0);
    for my $name (sort keys %ref) {
      my @r = words($ref{$name}); my @h = words($hyp{$name} // "");
      my @d = (0 .. @h);
      for my $i (1 .. @r) {
        my @n = ($i);
        for my $j (1 .. @h) {
          my $c = $d[$j - 1] + ($r[$i - 1] eq $h[$j - 1] ? 0 : 1);
          $c = $d[$j] + 1 if $d[$j] + 1 < $c;
          $c = $n[$j - 1] + 1 if $n[$j - 1] + 1 < $c;
          push @n, $c;
        }
        @d = @n;
      }
      $errors += $d[-1]; $total += @r;
      my %heard = map { $_ => 1 } @h;
      for my $w (@r) {
        next unless grep { $_ eq $w } @outcomes;
        $outcomes++; $kept++ if $heard{$w}; last;
      }
    }
    print "$errors $total $outcomes $kept\n";
  ' "$1" "$2"
}

# nameChoices NAMES DIR: from a file of names as bench/names.tsv holds them, writes
# DIR/names.jsonl (a say event for each sentence), DIR/names.jsgf (each sentence with the
# name said either way), DIR/names.dict (the words for ways written as phones) and
# DIR/names.expected ("SAID-WORDS<TAB>MISREAD-WORDS", the sentence heard each way, one
# line per sentence in order).
nameChoices() {
  perl -e "$saidWordsPerl"'
    my ($names, $dir) = @ARGV;
    my ($n, @rules, @dict, @expected) = (0);
    # A way of saying the name: dictionary words, or phones (in capitals) as a word of its own.
    sub way { my ($way, $word) = @_;
      return $way if $way =~ /[a-z]/; push @dict, "$word $way"; return $word; }
    open my $in, "<", $names or die;
    open my $events, ">", "$dir/names.jsonl" or die;
    while (<$in>) {
      chomp; next if /^#/ || !length;
      my ($name, $said, $misread, $sentence) = split /\t/;
      $n++;
      (my $text = $sentence) =~ s/\\/\\\\/g; $text =~ s/"/\\"/g;
      print $events "{\"kind\":\"say\",\"text\":\"$text\"}\n";
      (my $slot = $sentence) =~ s/(?<![\w])\Q$name\E(?![\w])/ nameslot /i or die "no $name in $sentence";
      my $rest = join " ", words($slot);
      my $right = way($said, "said$n");
      my $wrong = way($misread, "misread$n");
      (my $heardRight = $rest) =~ s/nameslot/$right/;
      (my $heardWrong = $rest) =~ s/nameslot/$wrong/;
      push @rules, "( $heardRight ) | ( $heardWrong )";
      push @expected, "$heardRight\t$heardWrong";
    }
    open my $g, ">", "$dir/names.jsgf" or die;
    print $g "#JSGF V1.0;\ngrammar names;\npublic <sentence> = " . join("\n  | ", @rules) . ";\n";
    open my $d, ">", "$dir/names.dict" or die; print $d map { "$_\n" } @dict;
    open my $e, ">", "$dir/names.expected" or die; print $e map { "$_\n" } @expected;
  ' "$1" "$2"
}

# scoreNames EXPECTED HEARD: prints "SAID MISREAD SENTENCES", how many sentences were heard
# with the name said as a listener says it, and as it is written; HEARD as recognize
# gives it, its lines in the order of EXPECTED.
scoreNames() {
  paste "$1" <(cut -f 2 "$2") | awk -F'\t' '
    { n++; if ($3 == $1) said++; else if ($3 == $2) misread++ }
    END { printf "%d %d %d\n", said, misread, n }'
}

# outcomeChoices REFERENCE DIR: from "NAME<TAB>TEXT" lines, writes DIR/outcomes.jsgf, a
# grammar of every sentence that holds an outcome word (succeeded, failed, done, asks, ...)
# with that word open to any of them, and DIR/outcomes.expected ("NAME<TAB>WORDS", each
# such sentence as said). What pocketsphinx hears with it tells whether the outcome came
# through, given that the listener knows the kinds of sentence said. A sentence with a
# word the recognizer's dictionary lacks ("ls") is left out.
outcomeChoices() {
  perl -e "$saidWordsPerl"'
    my ($reference, $dir) = @ARGV;
    my %isOutcome = map { $_ => 1 } @outcomes;
    my %known;
    open my $dict, "<", $ARGV[2] or die;
    while (<$dict>) { $known{$1} = 1 if /^([^ (]+)/ }
    my $choice = "( " . join(" | ", grep { $known{$_} } @outcomes) . " )";
    my (@rules, @expected);
    open my $in, "<", $reference or die;
    while (<$in>) {
      chomp; my ($name, $text) = split /\t/, $_, 2;
      my @w = words($text // "");
      my ($at) = grep { $isOutcome{$w[$_]} } 0 .. $#w;
      next unless defined $at && !grep { !$known{$_} } @w;
      my @open = @w; $open[$at] = $choice;
      push @rules, "( @open )";
      push @expected, "$name\t@w";
    }
    open my $g, ">", "$dir/outcomes.jsgf" or die;
    print $g "#JSGF V1.0;\ngrammar outcomes;\npublic <sentence> = " . join("\n  | ", @rules) . ";\n";
    open my $e, ">", "$dir/outcomes.expected" or die; print $e map { "$_\n" } @expected;
  ' "$1" "$2" "$pocketsphinxModel/cmudict-en-us.dict"
}

# scoreOutcomes EXPECTED HEARD: prints "KEPT SENTENCES", how many of EXPECTED's sentences
# were heard as said (HEARD as recognize gives it with the grammar, for the same names).
scoreOutcomes() {
  join -t $'\t' "$1" "$2" | awk -F'\t' '{ n++; if ($2 == $3) kept++ } END { printf "%d %d\n", kept, n }'
}
