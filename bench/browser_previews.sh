#!/usr/bin/env bash
# The browser's 400 x 300 previews of 12-megapixel photos (4000 x 3000, made once into
# ~/.cache/tavelor-bench/import-photos), one thread each, on the same photos, ours and the peers in
# interleaved rounds (bench/rounds.py):
#  - loop against loop: ours through the thumbnail loader (each photo a media of a library, requested
#    and taken; the library also keeps each preview as a large thumbnail), and the loader's load
#    alone, against vips_thumbnail into memory with one thread;
#  - process against process (one process a photo, each side's start-up measured apart on a small
#    JPEG and taken out): ours (the load alone) and vipsthumbnail --size 400x300 into vips' own
#    uncompressed format.
# And one scroll step of a 1920 x 1080 view of cached cells against a plain copy of the picture,
# with the 60 Hz frame (16.7 ms) as the goal. Above 1 we are slower.
#   bench/browser_previews.sh [photos, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
count="${1:-60}"
. bench/jpeg_photos.sh
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_browser -j3 >/dev/null
cached_import_photos "$count"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/convert -size 400x300 gradient: -quality 90 "$work/tiny.jpg"
export QT_QPA_PLATFORM=offscreen VIPS_CONCURRENCY=1

python3 - ./build/bench/bin/bench_browser "$work" "${files[@]}" <<'PY'
import os, sys
sys.path.insert(0, "bench")
import rounds
bench, work, files = sys.argv[1], sys.argv[2], sys.argv[3:]
def each(command, names):
    return ["sh", "-c", f"for f in {names}; do {command}; done"]
some = files[:20]
listed = " ".join(some)
tiny = " ".join([os.path.join(work, "tiny.jpg")] * len(some))
ours_cmd = f"{bench} preview-decode 1 $f"
vips_cmd = f"vipsthumbnail --size 400x300 -o {work}/%s.v $f"
run = rounds.Runner(f"Previews of photos of 4000 x 3000 at 400 x 300, one thread, ms a photo")
class PerPhoto(rounds.Loop):
    def __init__(self, argv, n):
        super().__init__(argv)
        self.n = n
    def measure(self):
        seconds, startup = super().measure()
        return seconds / self.n, startup
vips = ("vips_thumbnail", PerPhoto([bench, "vips", "1"] + files, len(files)))
run.case(f"loader, {len(files)} photos, loop", PerPhoto([bench, "preview", "1"] + files, len(files)), [vips])
run.case(f"load alone, {len(files)} photos, loop", PerPhoto([bench, "preview-decode", "1"] + files, len(files)), [vips])
class PerPhotoProcess(rounds.Process):
    def measure(self):
        wall, startup = super().measure()
        return wall / len(some), (startup / len(some) if startup is not None else None)
run.case(f"{len(some)} photos, a process a photo", PerPhotoProcess(each(ours_cmd, listed), each(ours_cmd, tiny)),
         [("vipsthumbnail", PerPhotoProcess(each(vips_cmd, listed), each(vips_cmd, tiny)))])
# The cells' first composition warms them: the step is the best of three passes over the page.
run.case("scroll step, 1920 x 1080 (goal 16.7)", rounds.Loop([bench, "scroll", "3"] + files[:40]),
         [("plain copy of the picture", rounds.Loop([bench, "copy", "1", files[0]]))])
run.print()
PY
