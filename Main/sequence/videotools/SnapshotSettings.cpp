/*
 * Reads and writes the snapshot options, picks the size a frame is saved at and writes it as a
 * JPEG under an unused name. Nothing is kept between calls: the settings travel in a struct, and a
 * change reaches later loads once SaveSnapshotSettings has written it. WriteSnapshot uses the size
 * rule and the file name function in turn.
 */
#include "Main/sequence/videotools/SnapshotSettings.h"

#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/io/IniFunctions.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr const char* kSection = "SnapShot";
// Names tried for one millisecond before giving up (a folder full of them is not usable).
constexpr int kMaxSerial = 1000;

} // namespace

std::string DefaultSnapshotFolder()
{
    std::string pictures;
    // Without a pictures folder HOME is used, and without HOME the current directory, giving
    // "./Snapshots". The folder is not made here.
    if (!GetShellFolder(eShellPictures, pictures, false)) {
        const char* home = std::getenv("HOME");
        pictures = home && *home ? home : ".";
    }
    return pictures + "/Snapshots";
}

std::string SnapshotOptionsPath() { return GetUserFolder() + "/option.cfg"; }

SSnapshotSettings LoadSnapshotSettings(const std::string& optionPath)
{
    SSnapshotSettings s;
    const char* file = optionPath.c_str();
    ReadIniString(file, kSection, "SavePath", "", s.savePath);
    // The default replaces an unusable folder in the returned struct alone; the options file keeps
    // its value until the next save.
    if (s.savePath.empty() || !IsFolder(s.savePath.c_str()))
        s.savePath = DefaultSnapshotFolder();
    // Callers append "/" themselves. "/photos//" becomes "/photos", while a lone "/" stays.
    while (s.savePath.size() > 1 && s.savePath.back() == '/')
        s.savePath.pop_back();
    s.keepSize = ReadIniInt(file, kSection, "KeepSize", 1);
    s.width = ReadIniInt(file, kSection, "Snp_Width", 320);
    s.height = ReadIniInt(file, kSection, "Snp_Height", 240);
    s.showDialog = ReadIniBool(file, kSection, "SnapDlgShow", 1);
    return s;
}

int SaveSnapshotSettings(const std::string& optionPath, const SSnapshotSettings& s)
{
    const std::string::size_type slash = optionPath.rfind('/');
    // For "/option.cfg" the slash is at 0 and there is no folder to make.
    if (slash != std::string::npos && slash > 0)
        CreateFolderChain(optionPath.substr(0, slash));
    const char* file = optionPath.c_str();
    int ok = WriteIniString(file, kSection, "SavePath", s.savePath.c_str());
    // The & does not short-circuit, so a failed write still lets the later keys be written, and ok
    // ends as 0.
    ok &= WriteIniInt(file, kSection, "KeepSize", s.keepSize);
    ok &= WriteIniInt(file, kSection, "Snp_Width", s.width);
    ok &= WriteIniInt(file, kSection, "Snp_Height", s.height);
    ok &= WriteIniBool(file, kSection, "SnapDlgShow", s.showDialog);
    return ok;
}

bool SnapshotKeepsFrameSize(const SSnapshotSettings& s, int frameWidth, int frameHeight)
{
    if (s.keepSize == 1)
        return true;
    // 3999 x 2999 is still scaled to; 4000 wide, or a 0 from an empty edit field, falls back to
    // the frame's size.
    if (s.width < 1 || s.height < 1 || s.width > kSnapshotMaxWidth || s.height > kSnapshotMaxHeight)
        return true;
    return s.width == frameWidth && s.height == frameHeight;
}

std::string SnapshotFileName(const SYSTEMTIME& t, int serial)
{
    char name[64];
    if (serial <= 1)
        std::snprintf(name, sizeof name, "%04u%02u%02u-%02u%02u%02u-%03u.jpg", t.wYear, t.wMonth, t.wDay, t.wHour,
                      t.wMinute, t.wSecond, t.wMilliseconds);
    else
        std::snprintf(name, sizeof name, "%04u%02u%02u-%02u%02u%02u-%03u-%d.jpg", t.wYear, t.wMonth, t.wDay,
                      t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, serial);
    return name;
}

std::string WriteSnapshot(CImageBase* frame, const SSnapshotSettings& s, const SYSTEMTIME& time)
{
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return {};
    if (!IsFolder(s.savePath.c_str()) && !CreateFolderChain(s.savePath))
        return {};
    // YUV frames and frames that change size go through a 32-bit RGB picture.
    std::unique_ptr<CRasterImage> converted;
    CImageBase* picture = frame;
    const bool keep = SnapshotKeepsFrameSize(s, frame->width, frame->height);
    // A 24-bit RGB frame that keeps its size skips this and is saved directly.
    if (!keep || frame->IsYuvImage() || (frame->bpp != 24 && frame->bpp != 32)) {
        const int w = keep ? frame->width : s.width;
        const int h = keep ? frame->height : s.height;
        converted = std::make_unique<CRasterImage>(w, h, 32);
        if (!ConvertImage(converted.get(), nullptr, frame, nullptr))
            return {};
        picture = converted.get();
    }
    std::string path;
    for (int serial = 1; serial <= kMaxSerial && path.empty(); ++serial) {
        const std::string candidate = s.savePath + "/" + SnapshotFileName(time, serial);
        // Making the file claims the name before the JPEG is written. If it fails and nothing has
        // that name, the folder cannot be written, so further serials are not tried.
        if (CreateNewFile(candidate.c_str()))
            path = candidate;
        else if (PathExists(candidate.c_str()))
            continue;
        else
            return {};
    }
    if (path.empty())
        return {};
    // The file already exists by now, so a failed save must delete it.
    if (SaveJpeg(picture, path.c_str(), kSnapshotQuality) != 1) {
        DeleteFileAt(path.c_str());
        return {};
    }
    return path;
}
