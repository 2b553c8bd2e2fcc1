#pragma once

// The clip pictures of a disc's menu page.

#include <memory>
#include <vector>

class CImageBase;
class CMediaSequence;

// Pictures of the first `count` main-track clips (stopping at the first missing clip), each a black
// width x height picture with the clip's picture fitted and centred, never enlarged: the library
// picture, a video's start frame, a text clip's background. Answers how many were made.
int MakeClipThumbnails(const CMediaSequence& sequence, std::vector<std::unique_ptr<CImageBase>>& pictures, int count,
                       int width, int height);
