#!/usr/bin/env bash
# Makes the seed inputs of the video file target (small AVI files, committed) with Debian's ffmpeg,
# then damages copies of their headers with Python: odd sizes, a bitmap header whose size differs
# from the frames', stream and file headers that differ from the codec's, raw frames shorter than
# the header says. Run again only to change the seeds.
set -euo pipefail
cd "$(dirname "$0")/corpus"
mkdir -p video_file
cd video_file
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
ff -f lavfi -i testsrc=size=13x8:rate=10:duration=0.3 -c:v mjpeg -q:v 5 odd-13x8-mjpeg.avi
ff -f lavfi -i testsrc=size=33x8:rate=10:duration=0.3 -c:v mjpeg -q:v 5 odd-33x8-mjpeg.avi
ff -f lavfi -i testsrc=size=17x10:rate=10:duration=0.3 -c:v mpeg4 -g 2 odd-17x10-mpeg4.avi
ff -f lavfi -i testsrc=size=2x6:rate=10:duration=0.3 -c:v rawvideo -pix_fmt gray narrow-2x6-gray.avi
ff -f lavfi -i testsrc=size=7x6:rate=10:duration=0.3 -c:v rawvideo -pix_fmt yuyv422 odd-7x6-yuyv.avi
ff -f lavfi -i testsrc=size=48x32:rate=10:duration=0.3 -c:v mjpeg -q:v 5 base-48x32-mjpeg.avi
ff -f lavfi -i testsrc=size=6x4:rate=10:duration=0.3 -c:v rawvideo -pix_fmt bgr24 raw-6x4-bgr24.avi
python3 - <<'PY'
import struct

def chunks(data, offset, end):
    while offset + 8 <= end:
        fourcc, size = bytes(data[offset:offset + 4]), struct.unpack_from("<I", data, offset + 4)[0]
        yield fourcc, offset, size
        if fourcc in (b"RIFF", b"LIST"):
            yield from chunks(data, offset + 12, min(offset + 8 + size, end))
        offset += 8 + size + (size & 1)

def patched(source, target, edits):
    data = bytearray(open(source, "rb").read())
    found = {fourcc: offset for fourcc, offset, _ in chunks(data, 0, len(data)) if fourcc in (b"avih", b"strh", b"strf")}
    for chunk, field, form, value in edits:
        struct.pack_into(form, data, found[chunk] + 8 + field, value)
    open(target, "wb").write(bytes(data))

base = "base-48x32-mjpeg.avi"
# The bitmap header says 13 x 8 while every JPEG frame is 48 x 32.
patched(base, "liar-bitmap-13x8.avi", [(b"strf", 4, "<i", 13), (b"strf", 8, "<i", 8)])
# The bitmap header says 47 x 30 (odd and smaller), the file and stream headers 4000 x 4000.
patched(base, "liar-headers.avi", [(b"strf", 4, "<i", 47), (b"strf", 8, "<i", 30),
                                   (b"avih", 32, "<I", 4000), (b"avih", 36, "<I", 4000),
                                   (b"strh", 48, "<I", 0x0FA00FA0)])
# A bitmap header of a width past any real frame, and one of a negative (top-down) height.
patched(base, "liar-bitmap-wide.avi", [(b"strf", 4, "<i", 70000)])
patched(base, "liar-bitmap-upside.avi", [(b"strf", 4, "<i", 45), (b"strf", 8, "<i", -32)])
# Raw frames: the header says 9 x 5 at 32 bits where each frame holds 6 x 4 at 24.
patched("raw-6x4-bgr24.avi", "liar-raw-9x5x32.avi", [(b"strf", 4, "<i", 9), (b"strf", 8, "<i", 5),
                                                     (b"strf", 14, "<H", 32)])
PY
