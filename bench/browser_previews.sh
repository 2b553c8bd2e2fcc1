#!/usr/bin/env bash
# The browser's 400 x 300 previews of 12-megapixel photos (4000 x 3000, made once into
# ~/.cache/tavelor-bench/import-photos), one thread each, on the same photos:
#  - loop against loop (best of the rounds): ours through the thumbnail loader (each photo a media of
#    a library, requested and taken; the library also keeps each preview as a large thumbnail), the
#    loader's load alone, and vips_thumbnail into memory with one thread;
#  - process against process (farm-bench medians, one process a file): ours (the load alone) and
#    vipsthumbnail --size 400x300 into vips' own uncompressed format.
# And one scroll step of a 1920 x 1080 view of cached cells against a plain copy of the picture,
# with the 60 Hz frame (16.7 ms) as the goal. Above 1 we are slower.
#   bench/browser_previews.sh [photos, default 1000] [rounds, default 3]
set -euo pipefail
cd "$(dirname "$0")/.."
count="${1:-1000}"
rounds="${2:-3}"
. bench/jpeg_photos.sh
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_browser -j3 >/dev/null
cached_import_photos "$count"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen VIPS_CONCURRENCY=1

bench=./build/bench/bin/bench_browser
loader=$($bench preview "$rounds" "${files[@]}")
decode=$($bench preview-decode "$rounds" "${files[@]}")
vips=$($bench vips "$rounds" "${files[@]}")
some=("${files[@]:0:20}")
list="${some[*]}"
read -r pOurs pVips rVips < <(process_pair 5 "for f in $list; do $bench preview-decode 1 \$f; done" \
  "for f in $list; do vipsthumbnail --size 400x300 -o $work/%s.v \$f; done")
scroll=$($bench scroll "$rounds" "${files[@]:0:40}")
copy=$($bench copy "$rounds" "${files[0]}")

python3 - "$count" "$rounds" "$loader" "$decode" "$vips" "$pOurs" "$pVips" "$rVips" "$scroll" "$copy" <<'PY'
import sys
count, rounds = int(sys.argv[1]), int(sys.argv[2])
loader, decode, vips, p_ours, p_vips, r_vips, scroll, copy = map(float, sys.argv[3:])
print(f"loop against loop (best of {rounds} rounds, {count} photos in one process, one thread each)")
print(f"  ours through the loader          {loader:8.3f} s  {1000 * loader / count:6.1f} ms a photo")
print(f"  ours, the load alone             {decode:8.3f} s  {1000 * decode / count:6.1f} ms a photo")
print(f"  vips_thumbnail                   {vips:8.3f} s  {1000 * vips / count:6.1f} ms a photo")
print(f"  loader / vips {loader / vips:.2f}, load / vips {decode / vips:.2f} (goal: within 1.5)")
print("process against process (farm-bench medians, 20 photos, one process a photo)")
print(f"  ours {p_ours:.3f} s, vipsthumbnail {p_vips:.3f} s, ours / vips {r_vips:.2f}")
print("scroll step of a 1920 x 1080 view of cached cells")
print(f"  step {1000 * scroll:.2f} ms, plain copy {1000 * copy:.3f} ms, step / copy {scroll / copy:.1f}, goal 16.7 ms")
PY
