// One data disc image, as "Send to CD" writes it: the folder's files in an ISO 9660 image with Rock
// Ridge and Joliet names, made by libisofs and written by libburn to a stdio: drive (the image
// file, which is replaced). Run by bench/disc_image.sh against xorriso.
//   bench_disc_image FOLDER IMAGE

#include "Platform/base/FileSystem.h"
#include "Platform/burn/DiscRecorder.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_disc_image FOLDER IMAGE\n");
        return 2;
    }
    DeleteFileAt(argv[2]);
    SetRecorderTestDrive(argv[2]);
    CDiscRecorder& recorder = TheDiscRecorder();
    if (!recorder.GetStateFlag() || recorder.SelectDrive(static_cast<int>(recorder.GetDriveList().size()) - 1) != 1) {
        std::fprintf(stderr, "bench_disc_image: no recorder: %s\n", recorder.Reason().c_str());
        return 1;
    }
    recorder.SetVolumeName("BENCH");
    return recorder.BurnFolder(argv[1]) == 0 ? 0 : 1;
}
