// The readers of the video and music items on any bytes: ID3 version 2 and 1 tags, the ASF
// descriptions of WMA files, and the scene index files. Each stays inside what it was given and
// keeps its texts to their limits; an index it accepted writes back and reads again the same.

#include "Main/library/metadata/MusicTags.h"
#include "Main/library/scenes/SceneManager.h"
#include "Platform/base/TextCodec.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"
#include "tests/support/BytesStream.h"

#include <climits>
#include <string>

namespace {

std::size_t Characters(const std::string& text)
{
    return Utf8ToWide(text).size();
}

void CheckTexts(const SMusicTags& tags, std::size_t titleLimit, std::size_t commentLimit)
{
    for (const std::string* text : {&tags.title, &tags.artist, &tags.album, &tags.year, &tags.genre, &tags.comment})
        Check(IsValidUtf8(*text));
    Check(Characters(tags.title) <= titleLimit && Characters(tags.comment) <= commentLimit);
    Check(Characters(tags.artist) <= 30 && Characters(tags.album) <= 30 && Characters(tags.year) <= 4 &&
          Characters(tags.genre) <= 30);
}

} // namespace

int FuzzId3(const std::uint8_t* data, std::size_t size)
{
    if (size > INT_MAX / 2)
        return 0;
    CBytesStream stream(std::string(reinterpret_cast<const char*>(data), size));
    SMusicTags tags;
    const int v2 = ReadId3v2Tag(stream.get(), &tags);
    Check(v2 == 0 || v2 == 1);
    CheckTexts(tags, 30, 30);
    SMusicTags v1;
    const int read = ReadId3v1Tag(stream.get(), &v1);
    Check(read == 0 || read == 1);
    CheckTexts(v1, 30, 30);
    return 0;
}

int FuzzAsf(const std::uint8_t* data, std::size_t size)
{
    if (size > INT_MAX / 2)
        return 0;
    CBytesStream stream(std::string(reinterpret_cast<const char*>(data), size));
    SMusicTags tags;
    const int read = ReadAsfDescriptions(stream.get(), &tags);
    Check(read == 0 || read == 1);
    CheckTexts(tags, 259, 259);
    return 0;
}

int FuzzSceneIndex(const std::uint8_t* data, std::size_t size)
{
    const std::string folder = FreshFolder("scenes");
    WriteFile(folder + "/idx0001.cfg", data, size);
    CSceneManager manager(folder.c_str());
    manager.OpenMedia(1);
    const int count = manager.GetSceneCount(-1);
    // Every group takes 20 bytes at least behind the 8 of the head.
    Check(count >= 0 && (count == 0 || static_cast<std::size_t>(count) <= (size - 8) / 20));
    if (count == 0)
        return 0;
    // The scenes as numbers, group by group.
    const auto describe = [](CSceneManager& m) {
        std::string text;
        for (int g = 0; g < m.GetSceneCount(-1); ++g) {
            for (int s = -1; s < m.GetSceneCount(g); ++s) {
                const CSceneRecord* scene = s < 0 ? m.GetScene(-1, g, false) : m.GetScene(g, s, false);
                Check(scene != nullptr);
                text += std::to_string(scene->start) + "," + std::to_string(scene->length) + "," +
                        std::to_string(scene->pictureOffset) + "," + std::to_string(scene->thumbnailNumber) + ";";
            }
            text += "|";
            // A picture the store does not hold leaves the scene without one.
            m.GetScene(-1, g, true);
        }
        return text;
    };
    const std::string before = describe(manager);
    Check(manager.SaveIndex() == 1);
    const std::string saved = ReadFile(folder + "/idx0001.cfg");
    Check(saved.size() <= size && saved == std::string(reinterpret_cast<const char*>(data), saved.size()));

    CSceneManager again(folder.c_str());
    again.OpenMedia(1);
    Check(again.GetSceneCount(-1) == count && describe(again) == before);
    return 0;
}

#ifdef TAVELOR_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return TAVELOR_FUZZ_ENTRY(data, size);
}
#endif
