#!/usr/bin/env bash
# The test devices for a program started from this shell: a folder of pictures offered as a camera
# (libgphoto2's "Directory Browse" camera) and SANE's "test" scanner, through a private dll.conf.
#   source scripts/test-devices.sh [camera folder, made with 12 pictures when missing]
# A USB stick cannot be stood in for this way: the program lists only disks on the USB bus.
camera=${1:-${TMPDIR:-/tmp}/tavelor-test-camera}
if [ ! -d "$camera" ]; then
  mkdir -p "$camera/DCIM/100TAVEL" "$camera/DCIM/101TAVEL"
  for i in $(seq 1 12); do
    folder=100TAVEL
    [ "$i" -gt 8 ] && folder=101TAVEL
    convert -seed "$i" -size 1024x768 plasma: -blur 0x3 "$camera/DCIM/$folder/IMG_$((1000 + i)).jpg"
  done
fi
sane=${TMPDIR:-/tmp}/tavelor-test-sane
mkdir -p "$sane"
echo test > "$sane/dll.conf"
export TAVELOR_CAMERA_FOLDERS="$camera" SANE_CONFIG_DIR="$sane"
echo "camera: $camera; scanner: SANE test (SANE_CONFIG_DIR=$sane)"
