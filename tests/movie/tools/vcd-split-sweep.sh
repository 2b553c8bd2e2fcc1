#!/usr/bin/env bash
# The whole cross of Video CD storyboards that CI runs a quarter of: split points every tenth of a
# second across two GOPs of a PAL and an NTSC clip, each followed by a photo, a dissolve, another
# copied clip or a clip coded again, every movie through the P-STD model, ffmpeg, libmpeg2,
# vcdimager, the flash-and-beep timing and the copied pictures. Prints how many were clean through
# each check. About 5 minutes on the sanitizer build, 2 on the release one.
#   vcd-split-sweep.sh path/to/test_movieoutput [text]   (text: only the storyboards naming it)
set -u
test_program="$1"
here=$(cd "$(dirname "$0")" && pwd)
threads=$(cd "$here/../../support/one-thread" && pwd)
# The clips are made by ffmpeg on one thread, as in CI.
PATH="$threads:$PATH" TAVELOR_VCD_SWEEP=1 TAVELOR_VCD_ONLY="${2:-}" \
    "$test_program" --gtest_filter='VideoCdCopy.EverySplitAcrossTwoGopsStaysOnTime' 2>&1 |
    grep -E '^[0-9]+ storyboards|^  failed:|\[  (PASSED|FAILED)  \]'
exit "${PIPESTATUS[0]}"
