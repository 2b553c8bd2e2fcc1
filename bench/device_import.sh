#!/usr/bin/env bash
# Device imports, process against process in interleaved rounds (bench/rounds.py), page cache warm,
# each side writing into an emptied target folder (emptied outside the timed part):
#  - camera: the 12-megapixel photos of the import benchmarks (bench/jpeg_photos.sh, fixed seeds)
#    downloaded from libgphoto2's "Directory Browse" camera over a folder of them, as the program's
#    download thread does it (each file fetched whole, written, closed, its size checked and read
#    back), against `gphoto2 --get-all-files`; both load only the folder camera's and the disk
#    port's drivers; start-up measured apart on a one-picture camera. The camera keeps its files,
#    so each copy is checked as it is written (no read-back, which only a deleting import needs);
#  - flash disk: the same photos copied from a folder taken as a USB stick (checked copies), against
#    `cp -r`; start-up on a one-picture stick;
#  - scanner: one 300 dpi colour page of SANE's test backend ("Color pattern") saved as JPEG at
#    quality 90, against `scanimage --format=pnm | cjpeg -quality 90` of the same frame, which writes
#    the very same bytes (checked once before the rounds), and, for reference only, `scanimage
#    --format=jpeg` (its fixed quality 75: a smaller file of other bytes); start-up on the same page
#    at 25 dpi. The test backend's bed ends at 200 x 200 mm, so the page is 2362 x 2362 (5.6
#    megapixels; A4 would be 8.7).
# The library's adds of the copied photos (bench_import plain: thumbnails, EXIF, records, tree,
# save) are timed apart, after the table.
#   bench/device_import.sh [photos, default 200]
set -euo pipefail
cd "$(dirname "$0")/.."
count="${1:-200}"
. bench/jpeg_photos.sh
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_device_import bench_import -j3 >/dev/null
cached_import_photos "$count"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The camera and the stick hold the cached photos (hard links where the file system allows).
mkdir -p "$work/camera/DCIM/100TAVEL" "$work/one/DCIM/100TAVEL" "$work/drivers/camlibs" "$work/drivers/iolibs" "$work/sane"
cp -l "${files[@]}" "$work/camera/DCIM/100TAVEL/" 2>/dev/null || cp "${files[@]}" "$work/camera/DCIM/100TAVEL/"
cp "${files[0]}" "$work/one/DCIM/100TAVEL/"
ln -s "$(pkg-config --variable=driverdir libgphoto2)/directory.so" "$work/drivers/camlibs/"
ln -s "$(pkg-config --variable=driverdir libgphoto2_port)/disk.so" "$work/drivers/iolibs/"
echo test >"$work/sane/dll.conf"
export CAMLIBS="$work/drivers/camlibs" IOLIBS="$work/drivers/iolibs" SANE_CONFIG_DIR="$work/sane"

python3 - "build/bench/bin" "$work" "$count" <<'PY'
import os, shutil, subprocess, sys, time
sys.path.insert(0, "bench")
import rounds
bin, work, count = os.path.abspath(sys.argv[1]), sys.argv[2], int(sys.argv[3])
ours = os.path.join(bin, "bench_device_import")
camera, one = os.path.join(work, "camera"), os.path.join(work, "one")
target = os.path.join(work, "target")

def timed(argv, cwd=None, expect=None):
    """Empties the target, then times the command writing into it."""
    shutil.rmtree(target, ignore_errors=True)
    os.makedirs(target)
    start = time.monotonic()
    subprocess.run(argv, cwd=cwd or target, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seconds = time.monotonic() - start
    if expect is not None:
        written = sum(len(f) for _, _, f in os.walk(target))
        assert written == expect, f"{argv[0]}: {written} files written, {expect} expected"
    return seconds

def gphoto(folder):
    return ["gphoto2", "-q", "--camera", "Directory Browse", "--port", "disk:" + folder, "--get-all-files"]

def scanimage(dpi):
    return ["scanimage", "-d", "test", "--mode", "Color", "--resolution", str(dpi), "--test-picture", "Color pattern",
            "-l", "0", "-t", "0", "-x", "200", "-y", "200", "--format=jpeg", "-o", os.path.join(target, "out.jpg")]

def scan_to_cjpeg(dpi):
    return ["sh", "-c", " ".join("'" + a + "'" for a in scanimage(dpi)[:-3]) +
            " --format=pnm | cjpeg -quality 90 -outfile out.jpg"]

# The two sides of the scan write the same file.
timed([ours, "scan", target, "300"], expect=1)
with open(os.path.join(target, "Image0.jpg"), "rb") as f:
    our_page = f.read()
timed(scan_to_cjpeg(300), expect=1)
with open(os.path.join(target, "out.jpg"), "rb") as f:
    assert f.read() == our_page, "the scan's peer writes other bytes"

run = rounds.Runner(f"Device imports: {count} photos of 12 megapixels, one page of 200 x 200 mm at 300 dpi, s", unit="s")
run.case(f"camera, {count} photos",
         rounds.Call(lambda: timed([ours, "camera", camera, target], expect=count),
                     lambda: timed([ours, "camera", one, target], expect=1)),
         [("gphoto2 --get-all-files", rounds.Call(lambda: timed(gphoto(camera), expect=count),
                                                  lambda: timed(gphoto(one), expect=1)))])
run.case(f"flash disk, {count} photos",
         rounds.Call(lambda: timed([ours, "flash", camera, target], expect=count),
                     lambda: timed([ours, "flash", one, target], expect=1)),
         [("cp -r", rounds.Call(lambda: timed(["cp", "-r", camera, os.path.join(target, "stick")], expect=count),
                                lambda: timed(["cp", "-r", one, os.path.join(target, "stick")], expect=1)))])
run.case("scanner, colour 300 dpi",
         rounds.Call(lambda: timed([ours, "scan", target, "300"], expect=1),
                     lambda: timed([ours, "scan", target, "25"], expect=1)),
         [("scanimage | cjpeg -quality 90", rounds.Call(lambda: timed(scan_to_cjpeg(300), expect=1),
                                                        lambda: timed(scan_to_cjpeg(25), expect=1))),
          ("scanimage --format=jpeg (quality 75)", rounds.Call(lambda: timed(scanimage(300), expect=1),
                                                               lambda: timed(scanimage(25), expect=1)))])
run.print()

# The library's adds of the downloaded photos, apart from the copying.
timed([ours, "camera", camera, target], expect=count)
copied = sorted(os.path.join(target, f) for f in os.listdir(target))
best = subprocess.run([os.path.join(bin, "bench_import"), "plain", "3"] + copied, check=True,
                      capture_output=True, text=True).stdout.split()[0]
print(f"\nLibrary adds of the {count} downloaded photos (thumbnails, EXIF, records, tree, save), "
      f"best of 3: {float(best):.2f} s, {1000 * float(best) / count:.1f} ms a photo")
PY
