#pragma once

// The skin compiler: a readable skin source (one layout per file) into the binary layout file the
// program reads. The source is lines of words:
//
//   # comment
//   layout <name> <width> <height>
//   group <name> <x> <y> <width> <height> background=<picture> [split=<n>] [split2=<n>]
//         [axis=horizontal|vertical] [anchor=<flags>]
//     button <name> <x> <y> <width> <height> [pictures=<base>] [normal=<picture>] [hover=...]
//            [down=...] [disabled=...] [checked=...] [checkedhover=...] [checkeddown=...]
//            [checkeddisabled=...] [anchor=<flags>] [split=<n>]
//     scroll <name> <x> <y> <width> <height> [axis=-1|0|1] [track<i>=<picture>] [thumb<i>=<picture>]
//            [anchor=<flags>]
//     rect <name> <x> <y> <width> <height> [extra=<number>] [anchor=<flags>]
//   end
//   rect <name> <x> <y> <width> <height> [extra=<number>]
//
// Anchor flags are a number or words joined by '|': right, bottom, centrex, centrey. Numbers may be
// decimal or 0x hexadecimal. `pictures=<base>` takes <base>_normal, _highlight, _down and _disable,
// and the checked forms <base>_checked, _checkedhighlight, _checkeddown, _checkeddisable where they
// exist. Pictures are ".UI" (BMP) files of the picture folder, stored with 24 bits.

#include "Main/core/image/RasterImage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Finds a picture by name; null when there is none.
using SkinPictureLoader = std::function<std::unique_ptr<CRasterImage>(const std::string& name)>;

// Raised with "line N: reason" for a source the compiler cannot take.
class CSkinSourceError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The layout file's bytes.
std::vector<std::uint8_t> CompileSkinSource(const std::string& source, const SkinPictureLoader& loader);
// Pictures from "<folder>/<name>.UI".
SkinPictureLoader FolderPictureLoader(const std::string& folder);
