#!/usr/bin/env bash
# The whole table of copied stretches that CI runs a part of: every GOP shape (ffmpeg and mpeg2enc
# with mplex; GOPs of 9 to 45 with no, one or two B pictures, open and closed; VCD, SVCD and DVD),
# entered and left at each kind of picture of a GOP (the B pictures before an I picture, the I, a P
# and the B pictures after it), from the start, to the end and a GOP apart, also less than half a
# picture into the out-point, as storyboards with a photo after them and as pieces saved in the
# clip's own format. Every movie through ffmpeg -xerror, libmpeg2, vcdimager or dvdauthor, the
# P-STD model and each picture against the clip's. Prints each stretch that failed and the count.
#   copy-gop-sweep.sh path/to/test_movieoutput [shape text]
# TAVELOR_COPY_ROW=text in the environment runs only the stretches whose description holds it;
# TAVELOR_COPY_TRACE=1 makes one movie at a time and prints how many pictures each coded again.
set -u
test_program="$1"
here=$(cd "$(dirname "$0")" && pwd)
threads=$(cd "$here/../../support/one-thread" && pwd)
# The clips are made by ffmpeg on one thread, as in CI.
PATH="$threads:$PATH" TAVELOR_COPY_SWEEP=1 TAVELOR_COPY_SHAPE="${2:-}" \
    "$test_program" --gtest_filter='CopiedStretch.EveryGopShapeEnteredAndLeftAtEachPicture' 2>&1 |
    awk '/CopiedStretchTest.cpp:[0-9]+: [a-z]/ { sub(/^.*CopiedStretchTest.cpp:[0-9]+: /, ""); failed[$0] = 1 }
         /stretches of/ { total = $0 }
         END { n = 0; for (f in failed) { print "  failed: " f; ++n }
               print total "; " n " failed" }'
exit "${PIPESTATUS[0]}"
