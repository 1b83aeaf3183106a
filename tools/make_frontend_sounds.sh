#!/bin/sh
# Synthesises the front-end music and the four interface cues with sox and
# encodes them as Ogg Vorbis into <out folder>: music.ogg (stereo, 44,100 Hz,
# a four-second loop), cursor.ogg, cancel.ogg and cannot_decide.ogg (mono,
# 48 kHz) and decide.ogg (stereo, 48 kHz). sox runs repeatable (-R) and
# every file has its own fixed stream serial, so every build writes the same
# bytes.
set -eu
out=$1
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

encode() { # name serial
    oggenc -Q -q 3 -s "$2" -o "$out/$1.ogg" "$tmp/$1.wav"
}

# The music: an arpeggio of four chords, sixteen plucked notes of a quarter
# second, the bass an octave below on the right.
notes="-12 -9 -5 0 -14 -10 -7 -2 -16 -12 -9 -4 -17 -13 -10 -5"
parts=""
i=0
for n in $notes; do
    sox -R -n -r 44100 -c 2 -b 16 "$tmp/note$i.wav" synth 0.25 pluck "%$n" pluck "%$((n - 12))" gain -8
    parts="$parts $tmp/note$i.wav"
    i=$((i + 1))
done
# shellcheck disable=SC2086
sox -R $parts "$tmp/music.wav"
encode music 20101

# cursor: a short high blip.
sox -R -n -r 48000 -c 1 -b 16 "$tmp/cursor.wav" synth 0.06 sine 1320 fade q 0.003 0.06 0.04 gain -10
encode cursor 20102

# decide: two rising notes, a little apart on the two sides.
sox -R -n -r 48000 -c 2 -b 16 "$tmp/decide1.wav" synth 0.09 sine 880 sine 882 fade q 0.003 0.09 0.02 gain -10
sox -R -n -r 48000 -c 2 -b 16 "$tmp/decide2.wav" synth 0.18 sine 1320 sine 1323 fade q 0.003 0.18 0.12 gain -10
sox -R "$tmp/decide1.wav" "$tmp/decide2.wav" "$tmp/decide.wav"
encode decide 20103

# cancel: a falling sweep.
sox -R -n -r 48000 -c 1 -b 16 "$tmp/cancel.wav" synth 0.15 sine 900-500 fade q 0.003 0.15 0.08 gain -10
encode cancel 20104

# cannot_decide: a low double buzz.
sox -R -n -r 48000 -c 1 -b 16 "$tmp/buzz.wav" synth 0.07 square 180 fade q 0.003 0.07 0.02 gain -18
sox -R -n -r 48000 -c 1 -b 16 "$tmp/gap.wav" trim 0 0.04
sox -R "$tmp/buzz.wav" "$tmp/gap.wav" "$tmp/buzz.wav" "$tmp/cannot_decide.wav"
encode cannot_decide 20105
