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
