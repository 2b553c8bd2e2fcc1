/*
 * Turns one media file into a path to attach. PrepareMailPicture hands back the source itself for
 * a kind other than 0, copies a full-size picture unchanged, and otherwise loads it at the size
 * from MailPictureSize and saves it as JPEG. A picture that fails leaves the path empty, and made
 * is set only once the new file is complete.
 */
#include "Main/browser/commands/MailCopies.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/ImageBase.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

void MailPictureSize(int choice, int* width, int* height)
{
    static const int kSizes[][2] = {{0, 0}, {640, 480}, {800, 600}, {1024, 768}};
    // A choice outside 0 to 3 falls back to full size, so 7 gives 0 x 0.
    const int c = choice < 0 || choice > 3 ? 0 : choice;
    *width = kSizes[c][0], *height = kSizes[c][1];
}

int ClampMailQuality(int quality) { return std::clamp(quality, 60, 95); }

std::string UniqueMailName(const std::string& folder, const std::string& name, const std::string& extension)
{
    std::error_code error;
    std::string path = folder + "/" + name + extension;
    // Passing error keeps exists from throwing; a failed test ends the search like a free name.
    for (int n = 1; fs::exists(path, error) && n < 100000; ++n)
        path = folder + "/" + name + "(" + std::to_string(n) + ")" + extension;
    return path;
}

SMailCopy PrepareMailPicture(int kind, const std::string& source, int choice, int quality, const std::string& folder)
{
    SMailCopy copy;
    if (kind != 0) {
        copy.path = source;
        return copy;
    }
    std::error_code error;
    fs::create_directories(folder, error);
    const fs::path file(source);
    const std::string stem = file.stem().string();
    if (choice == 0) {
        const std::string out = UniqueMailName(folder, stem, file.extension().string());
        if (!fs::copy_file(source, out, fs::copy_options::overwrite_existing, error))
            return copy;
        copy.path = out, copy.made = true;
        return copy;
    }
    int w = 0, h = 0;
    MailPictureSize(choice, &w, &h);
    std::unique_ptr<CImageBase> picture = LoadImageFile(source.c_str(), w, h, 0, 32, 1);
    if (!picture)
        return copy;
    // Re-encoded copies are JPEG files, so they are named so.
    const std::string out = UniqueMailName(folder, stem, ".jpg");
    if (!SaveJpeg(picture.get(), out.c_str(), ClampMailQuality(quality))) {
        // A failed save can leave part of a file behind, and the caller deletes only files marked
        // made.
        fs::remove(out, error);
        return copy;
    }
    copy.path = out, copy.made = true;
    return copy;
}
