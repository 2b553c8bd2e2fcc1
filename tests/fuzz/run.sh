#!/usr/bin/env bash
# Builds every libFuzzer program with clang (and ASan/UBSan) and runs each for a while on a copy of
# its committed corpus. New inputs land in build/fuzz/corpus-<name>; copy the few that add coverage
# (or broke something, once fixed) into the committed corpus so every test build replays them.
#   tests/fuzz/run.sh [seconds per target, default 60] [target ...]
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh scripts/packages.txt tests/fuzz/packages.txt
seconds="${1:-60}"
shift || true

# name, longest input, committed corpus folders (the first is the one new finds belong in)
targets=(
  "Profile 4096 tests/fuzz/corpus/profile"
  "IniValues 4096 tests/fuzz/corpus/ini_values"
  "ImageRecord 4096 tests/fuzz/corpus/image_record"
  "LanguageModule 4096 tests/fuzz/corpus/language_module"
  "SkinLayout 16384 tests/fuzz/corpus/skin_layout"
  "Bmp 4096 tests/fuzz/corpus/bmp"
  "Tga 4096 tests/fuzz/corpus/tga"
  "Pcx 4096 tests/fuzz/corpus/pcx"
  "Jpeg 4096 tests/fuzz/corpus/jpeg"
  "Png 4096 tests/fuzz/corpus/png"
  "Gif 4096 tests/fuzz/corpus/gif"
  "Tiff 4096 tests/fuzz/corpus/tiff"
  "Wmf 4096 tests/fuzz/corpus/wmf"
  "Emf 4096 tests/fuzz/corpus/emf"
  "ThumbnailPage 4096 tests/fuzz/corpus/thumbnail_page"
  "ThumbnailCount 4096 tests/fuzz/corpus/thumbnail_count"
  "AgeList 4096 tests/fuzz/corpus/age_list"
  "Iptc 4096 tests/fuzz/corpus/iptc"
  "MediaFileInfo 4096 tests/fuzz/corpus/media_file_info"
  "Exif 4096 tests/fuzz/corpus/exif"
  "JpegImageRecord 4096 tests/fuzz/corpus/jpeg_image_record"
  "FaceRecord 4096 tests/fuzz/corpus/face_record"
  "ThumbnailHistogram 4096 tests/fuzz/corpus/thumbnail_histogram"
  "MediaTable 4096 tests/fuzz/corpus/media_table"
  "TagTable 4096 tests/fuzz/corpus/tag_table"
  "IconSet 4096 tests/fuzz/corpus/icon_set"
  "FaceLevel 4096 tests/fuzz/corpus/face_level"
  "FisherModel 4096 tests/fuzz/corpus/fisher_model"
  "SceneModel 4096 tests/fuzz/corpus/scene_model"
  "MpegVideo 65536 tests/fixtures/mpeg/fuzz-video"
  "MpegDemuxer 65536 tests/fixtures/mpeg/fuzz-demuxer"
  "MpegReader 65536 tests/fixtures/mpeg/fuzz-demuxer tests/fixtures/mpeg/fuzz-video"
  "MpegStreamParser 65536 tests/media/demux/fuzz/corpus"
  "MpegAudio 16384 tests/media/audio/corpus/mpeg"
  "Ac3 16384 tests/media/audio/corpus/ac3"
  "SoundFileClip 16384 tests/sequence/fuzz/corpus/sound_file"
  "StoryProject 16384 tests/sequence/fuzz/corpus/story_project"
  "Id3 4096 tests/fuzz/corpus/id3"
  "Asf 4096 tests/fuzz/corpus/asf"
  "SceneIndex 4096 tests/fuzz/corpus/scene_index"
  "MediaTree 4096 tests/fuzz/corpus/media_tree"
  "ActiveAlbum 4096 tests/fuzz/corpus/active_album"
  "Collection 4096 tests/fuzz/corpus/collection"
  "LibraryLoad 16384 tests/fuzz/corpus/library_load"
  "JpegRotation 4096 tests/fuzz/corpus/jpeg_rotation tests/fuzz/corpus/jpeg"
  "ChangeRecords 4096 tests/fuzz/corpus/change_records"
  "VideoFile 65536 tests/fuzz/corpus/video_file"
)
wanted=("$@")
selected=()
for entry in "${targets[@]}"; do
  read -r name _ <<<"$entry"
  if [ ${#wanted[@]} -eq 0 ] || printf '%s\n' "${wanted[@]}" | grep -qx "$name"; then
    selected+=("$entry")
  fi
done
[ ${#selected[@]} -gt 0 ] || { echo "no such target: ${wanted[*]}" >&2; exit 2; }

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVELOR_TESTS=ON -DTAVELOR_SANITIZE=ON -DTAVELOR_FUZZ=ON >/dev/null
programs=()
for entry in "${selected[@]}"; do
  read -r name _ <<<"$entry"
  programs+=("fuzz_$name")
done
cmake --build build/fuzz -j"${CMAKE_BUILD_PARALLEL_LEVEL:-4}" --target "${programs[@]}"

export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
# The settings targets write files, each write synced to the disk; in memory that costs nothing.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
failed=()
for entry in "${selected[@]}"; do
  read -r name maxlen folders <<<"$entry"
  work="build/fuzz/corpus-$name"
  mkdir -p "$work"
  echo "== $name"
  # shellcheck disable=SC2086
  if ! (cd build/fuzz && "bin/fuzz_$name" -max_total_time="$seconds" -max_len="$maxlen" -rss_limit_mb=2048 \
        -print_final_stats=1 "corpus-$name" $(printf '../../%s ' $folders)); then
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]} (the input that broke each is in build/fuzz/crash-*)" >&2
  exit 1
fi
echo "all ${#selected[@]} targets ran ${seconds} s each without a fault"
