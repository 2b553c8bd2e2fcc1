#pragma once

// The attachment files of an e-mail: a picture re-encoded as JPEG at the chosen size and quality
// (or copied whole at full size), a video scene's frame as a JPEG picture, any other media's own
// file. Copies go into a folder of their own, named after their source with ".jpg" (the copy's
// real type) and made unique with "(n)". Any thread; no library calls for pictures.

#include <string>

// Size choices: 0 full size, 1 640 x 480, 2 800 x 600, 3 1024 x 768.
void MailPictureSize(int choice, int* width, int* height);
// The quality option clamped to 60 ... 95.
int ClampMailQuality(int quality);
// folder/name.ext, or folder/name(n).ext with the first free n from 1.
std::string UniqueMailName(const std::string& folder, const std::string& name, const std::string& extension);

struct SMailCopy
{
    std::string path; // the file to attach; empty when the media is left out
    bool made = false; // a file made here, for the caller to delete
};

// Picture media (kind 0): with a size choice the picture fitted into the size (never enlarged)
// as a JPEG, at full size a copy of the file; an unreadable picture gives no file. Kinds 1, 2 and
// others: the source itself. Kind 3 (video scene) is the caller's, which gives the frame picture.
SMailCopy PrepareMailPicture(int kind, const std::string& source, int choice, int quality, const std::string& folder);
