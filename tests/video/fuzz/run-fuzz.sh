#!/usr/bin/env bash
# Builds the MPEG fuzz targets with clang's libFuzzer (and ASan/UBSan) and runs each for the given
# seconds (default 60) on a copy of its committed corpus. New crash inputs land in the current
# folder; minimise them and add them to tests/fixtures/mpeg/fuzz-*/ so that CI replays them.
set -euo pipefail
seconds="${1:-60}"
root="$(cd "$(dirname "$0")/../../.." && pwd)"
out="${FUZZ_OUT:-$root/build/fuzz}"
mkdir -p "$out"
sources=(
  "$root"/Main/core/CpuInfo.cpp
  "$root"/Main/media/MpegKernels.cpp "$root"/Main/media/MpegIdct.cpp "$root"/Main/media/MpegPrediction.cpp
  "$root"/Main/media/MpegVideoTables.cpp "$root"/Main/media/MpegErrors.cpp "$root"/Main/media/MpegDemuxer.cpp
  "$root"/Main/media/MpegVideoDecoder.cpp "$root"/Main/media/MpegVideoHeaders.cpp
  "$root"/Main/media/MpegVideoSlices.cpp "$root"/Main/media/MpegVideoReconstruct.cpp
  "$root"/Main/media/MpegIdctSse2.cpp "$root"/Main/media/MpegPredictionSse2.cpp
  "$root"/tests/video/MpegFuzzEntries.cpp
)
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I"$root" -DTAVELOR_MEDIA_SSE2=1 -msse2 -fwrapv)
for target in Video Demuxer; do
  clang++ "${flags[@]}" "${sources[@]}" "$root/tests/video/fuzz/Mpeg${target}Fuzz.cpp" -o "$out/mpeg-${target,,}-fuzz"
done
for target in video demuxer; do
  corpus="$out/corpus-$target"
  mkdir -p "$corpus"
  cp -n "$root/tests/fixtures/mpeg/fuzz-$target"/* "$corpus"/ 2>/dev/null || true
  "$out/mpeg-$target-fuzz" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 "$corpus"
done
