# Sourced by the JPEG benchmarks (from the repository's top folder): their set-up and their test
# photos.

# Installs what the scripts need, builds bench_jpeg_decode, makes `count` photos in a new temporary
# folder ($work, removed at exit) and lists them in $files.
#   prepare_photos COUNT
prepare_photos() {
  bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
  cmake --preset bench >/dev/null
  cmake --build --preset bench --target bench_jpeg_decode -j3 >/dev/null
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mapfile -t files < <(make_photos "$work" "$1")
  echo "files: $1 photos of 4000 x 3000, $(du -ch "${files[@]}" | tail -1 | cut -f1) in all"
}

# Photo-like pictures: fractal colour fields enlarged to 4000 x 3000 with sensor-like noise, quality
# 90, 4:2:0. Each has its own fixed seed, given before the picture it seeds, so every run times the
# same files. Prints the paths.
#   make_photos FOLDER COUNT
make_photos() {
  local folder=$1 count=$2 i
  for i in $(seq 1 "$count"); do
    /usr/bin/convert -seed "$i" -size 500x375 plasma:fractal -resize 4000x3000! \
      -attenuate 0.4 +noise Gaussian -quality 90 -sampling-factor 2x2 "$folder/photo$i.jpg"
    echo "$folder/photo$i.jpg"
  done
}

# The photos of make_photos, each with an EXIF date taken (2010, a day and minute of its own), kept
# in FOLDER across runs: only the missing ones are made, four at a time, each written under a
# temporary name of its own first so that an interrupted run leaves no half-made photo. Scripts run
# at the same time take turns (a lock in the folder), the later one finding the photos made.
#   make_photo_cache FOLDER COUNT
make_photo_cache() {
  local folder=$1 count=$2
  mkdir -p "$folder"
  (
  flock 9
  seq 1 "$count" | MAGICK_THREAD_LIMIT=1 xargs -P 4 -I{} sh -c '
    f="$0/photo{}.jpg"; t="$0/.photo{}.$$.jpg"; [ -e "$f" ] && exit 0
    /usr/bin/convert -seed {} -size 500x375 plasma:fractal -resize 4000x3000! \
      -attenuate 0.4 +noise Gaussian -quality 90 -sampling-factor 2x2 "$t" &&
    date=$(printf "2010:%02d:%02d 12:%02d:00" $(( {} % 12 + 1 )) $(( {} % 28 + 1 )) $(( {} % 60 ))) &&
    exiftool -q -q -overwrite_original "-DateTimeOriginal=$date" "$t" &&
    mv "$t" "$f"' "$folder"
  ) 9>"$folder/.lock"
}

# The first COUNT photos of the cache that the import benchmarks share (make_photo_cache), made when
# missing, listed in $files and read once, so that every run starts with a warm page cache.
#   cached_import_photos COUNT
cached_import_photos() {
  local cache="${XDG_CACHE_HOME:-$HOME/.cache}/tavelor-bench/import-photos" i
  make_photo_cache "$cache" "$1"
  files=()
  for i in $(seq 1 "$1"); do files+=("$cache/photo$i.jpg"); done
  echo "files: $1 photos of 4000 x 3000, $(du -ch "${files[@]}" | tail -1 | cut -f1) in all"
  cat "${files[@]}" >/dev/null
}
