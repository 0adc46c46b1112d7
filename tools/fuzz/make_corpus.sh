#!/bin/bash
# Writes the fuzz target's seed files into corpus/: a few small title image files,
# valid and not. Header: FD, segment, offset, data length L, then width in bits and
# height, all low byte first, then the rows.
#
# usage: tools/fuzz/make_corpus.sh [BUILD_DIR]   (default build): the shipped title is copied from its data/
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cd "$root/tools/fuzz/corpus"

# repeat COUNT BYTE: COUNT copies of one byte given as \xHH.
repeat() { head -c "$1" /dev/zero | tr '\0' "$(printf "$2")"; }

# A 1 x 1 white picture.
printf '\xfd\x00\xb8\x00\x00\x05\x00\x02\x00\x01\x00\xc0' > valid_1x1.arr
# 5 x 3 in every colour, saved from another segment and offset, with bytes after its data.
printf '\xfd\x34\x12\xcd\xab\x0a\x00\x0a\x00\x03\x00\x1b\x40\xe4\x80\x55\x40\xee\xee' > valid_5x3_trailing.arr
# 320 x 2, the full width.
{ printf '\xfd\x00\xb8\x00\x00\xa4\x00\x80\x02\x02\x00'; repeat 160 '\x6c'; } > valid_320x2.arr
# 1 x 191: loads, but is too high to show below row 10.
{ printf '\xfd\x00\x00\x00\x00\xc3\x00\x02\x00\xbf\x00'; repeat 191 '\xc0'; } > too_high_1x191.arr
# 321 x 1: loads, but is too wide to show.
{ printf '\xfd\x00\x00\x00\x00\x55\x00\x82\x02\x01\x00'; repeat 81 '\xff'; } > too_wide_321x1.arr
# Refused: another first byte, a cut header, L = 0, L = 6003, L past the end of the file.
printf '\xfe\x00\xb8\x00\x00\x05\x00\x02\x00\x01\x00\xc0' > wrong_mark.arr
printf '\xfd\x00\xb8\x00' > short_header.arr
printf '\xfd\x00\xb8\x00\x00\x00\x00\x02\x00\x01\x00\xc0' > length_zero.arr
printf '\xfd\x00\xb8\x00\x00\x73\x17\x02\x00\x01\x00\xc0' > length_past_buffer.arr
printf '\xfd\x00\xb8\x00\x00\x08\x00\x02\x00\x01\x00\xc0' > length_past_file.arr
# Refused: 640 bits by 100 rows would not fit in the title buffer.
printf '\xfd\x00\xb8\x00\x00\x05\x00\x80\x02\x64\x00\xc0' > rows_past_buffer.arr
# 320 x 74, the largest title that keeps clear of the credit, in a data length of exactly 6002 bytes
# (the whole title buffer): the rows, then 78 bytes that are read but not shown.
{ printf '\xfd\x00\xb8\x00\x00\x72\x17\x80\x02\x4a\x00'; repeat 5920 '\x1b'; repeat 78 '\xe4'; } > full_buffer_6002.arr
# The title that ships with the game.
cp "$build/data/qxtitle.arr" shipped_title.arr
