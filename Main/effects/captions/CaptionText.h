#pragma once

// The text objects of captions: a font family, a string format and the font style bits, in the
// shape the caption code is written in, and their status codes.

#include <memory>
#include <string>

// Status of a text call: 0 is success.
constexpr int kTextOk = 0;
constexpr int kTextInvalidParameter = 2;

// Font style bits.
constexpr int kFontStyleBold = 1;
constexpr int kFontStyleItalic = 2;
constexpr int kFontStyleUnderline = 4;
constexpr int kFontStyleStrikeout = 8;

// String format flags.
constexpr int kFormatRightToLeft = 1;
constexpr int kFormatVertical = 2;
constexpr int kFormatNoFitBlackBox = 4;

// String alignments.
constexpr int kAlignNear = 0;
constexpr int kAlignCenter = 1;
constexpr int kAlignFar = 2;

// A named font family; the name is mapped to an installed face when text is drawn. A family
// without a name is not usable: cloning it fails and records the failure.
class CFontFamily
{
public:
    explicit CFontFamily(std::string name = {}) : name(std::move(name)) {}
    bool IsAvailable() const { return !name.empty(); }
    // Null when the family is not usable; lastStatus then says why.
    std::unique_ptr<CFontFamily> Clone();

    std::string name;
    int lastStatus = kTextOk;
};

struct SStringFormat
{
    int flags = 0;
    int alignment = kAlignNear;
    int lastStatus = kTextOk;
};
