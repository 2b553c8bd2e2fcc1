#include "Main/core/codecs/ImageCodec.h"
#include "Main/core/codecs/ImageFile.h"
#include "Main/core/codecs/MediaFormats.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

// Every name in the format table names one row, for the imports and for the picture readers alike,
// and the picture readers' type of each row is the row's own; every picture type and every options
// box belongs to one row, and every picture option bit has its box.
TEST(MediaFormats, EachNameTypeAndBoxHasOneRow)
{
    std::map<std::string, const SMediaFormat*> names;
    std::set<int> types;
    std::set<unsigned> boxes;
    std::set<int> bitsWithBoxes;
    for (const SMediaFormat& format : MediaFormats()) {
        auto add = [&](std::string_view name) {
            if (name.empty())
                return;
            SCOPED_TRACE(std::string(name));
            EXPECT_TRUE(names.emplace(std::string(name), &format).second);
            std::string lower(name);
            for (char& c : lower)
                c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            if (format.kind == eMediaFormatKind::Picture) {
                EXPECT_EQ(FindPictureFormat(lower), &format);
                EXPECT_EQ(GetImageFileType(("f/x." + lower).c_str()), format.pictureType);
            } else {
                EXPECT_EQ(FindPictureFormat(lower), nullptr);
                EXPECT_EQ(GetImageFileType(("f/x." + lower).c_str()), eImageFileUnknown);
            }
        };
        for (std::string_view name : format.extensions) {
            add(name);
            if (!name.empty()) {
                EXPECT_EQ(FindMediaFormat(name), &format);
            }
        }
        add(format.readerExtension);
        if (!format.readerExtension.empty()) {
            EXPECT_EQ(FindMediaFormat(format.readerExtension), nullptr);
        }
        if (format.kind != eMediaFormatKind::Picture)
            continue;
        EXPECT_TRUE(types.insert(format.pictureType).second) << format.pictureType;
        EXPECT_EQ(PictureFormatOfType(format.pictureType), &format);
        if (format.optionBox != 0) {
            EXPECT_TRUE(boxes.insert(format.optionBox).second) << format.optionBox;
            EXPECT_NE(format.optionBit, 0);
            bitsWithBoxes.insert(format.optionBit);
        }
    }
    EXPECT_EQ(bitsWithBoxes, (std::set<int>{kImageTypeBmp, kImageTypeJpeg, kImageTypeGif, kImageTypeTiff, kImageTypePng,
                                            kImageTypeTga, kImageTypePcx}));
    EXPECT_EQ(PictureFormatOfType(eImageFileUnknown), nullptr);
    EXPECT_EQ(PictureTypeText(eImageFileUnknown), kUnknownPictureTypeText);
    EXPECT_EQ(MakePictureCodec(eImageFileJpeg), nullptr);
}
