#!/bin/bash
# The loader's tests under ThreadSanitizer, repeated: the loader class with the picture and memory
# code it uses, its program-wide neighbours replaced by link stand-ins (TsanLinkStubs.cpp). Any
# report fails the run.
#   bash tests/browser/model/run-tsan.sh [repeats, 20 by default]
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
repeats=${1:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
g++ -std=c++20 -O1 -g -fsanitize=thread -fPIC -I"$root" -c \
  "$root/Main/browser/model/PreviewLoader.cpp" "$root/tests/browser/model/PreviewLoaderTest.cpp" \
  "$root/tests/browser/model/TsanLinkStubs.cpp" "$root/Main/core/image/RasterImage.cpp" \
  "$root/Main/core/util/Memory.cpp" "$root/Main/core/util/MemorySse2.cpp" "$root/Main/core/util/CpuInfo.cpp" \
  "$root/Platform/base/MemoryAdvice.cpp"
g++ -fsanitize=thread ./*.o -lgtest -lgtest_main -pthread -o loader_tsan
TSAN_OPTIONS=halt_on_error=1 ./loader_tsan --gtest_repeat="$repeats" --gtest_brief=1
echo "ThreadSanitizer: $repeats runs, no report"
