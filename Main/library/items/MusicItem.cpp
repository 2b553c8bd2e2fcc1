/*
 * Sorts a music file by its extension, draws a labelled picture for it and fills its record from
 * the file. The constructor's audio type steers the rest: MakeThumbnail gives up at once on an
 * unknown one, and later picks the tag reader by it. MakeThumbnail opens the path three times in
 * turn, for file times, for length and sound format, and for tags. A failure in the first two
 * steps ends the call with 0, while the tag step cannot.
 */
#include "Main/library/items/MusicItem.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/image/ImageBase.h"
#include "Main/core/io/ByteStream.h"
#include "Main/core/io/PathFunctions.h"
#include "Main/core/resources/AppResources.h"
#include "Main/core/text/CaseBlindCompare.h"
#include "Main/effects/captions/EffectRenderer.h"
#include "Main/library/metadata/MusicTags.h"
#include "Main/media/readers/AudioStreamReader.h"

namespace {

constexpr int kReadBlockBytes = 2048;
constexpr int kFileNameCaption = 8; // the caption effect centred at the bottom
constexpr int kDefaultSampleRate = 44100;

enum eAudioType : std::uint32_t
{
    eAudioUnknown = 0,
    eAudioMp3 = 4,
    eAudioWma = 5,
    eAudioWav = 6,
};

} // namespace

CMusicItem::CMusicItem(const char* path) : CMediaItem(path)
{
    kind = eMediaMusic;
    struct SMusicType
    {
        const char* extension;
        int format;
        std::uint32_t audioType;
    };
    static constexpr SMusicType kTypes[] = {
        {".wav", eFormatWav, eAudioWav}, {".mp3", eFormatMp3, eAudioMp3}, {".wma", eFormatWma, eAudioWma}};
    format = eFormatUnknownMusic;
    fileInfo.audioType = eAudioUnknown;
    // The extension is taken from the record's path, which the base constructor must have set by
    // now. The unknown codes set above stay when no row matches.
    const char* extension = FindExtension(fileInfo.path.c_str());
    for (const SMusicType& type : kTypes)
        if (CaseBlindCompare(extension, type.extension) == 0) {
            format = type.format;
            fileInfo.audioType = type.audioType;
        }
}

CMusicItem::~CMusicItem() = default;

std::unique_ptr<CImageBase> CMusicItem::LoadPicture(int width, int height, int bitsPerPixel, CDDrawDisplay*)
{
    const std::string path = AppResources().GetUIFolder() + "/musicThumbnail.jp";
    std::unique_ptr<CImageBase> picture = LoadImageFile(path.c_str(), width, height, 0, bitsPerPixel, 0);
    if (!picture)
        return nullptr;
    CEffectRenderer renderer;
    renderer.SetTextColor(0);
    // Text colour, effect and text are set before Apply, which draws with them into the loaded
    // picture.
    renderer.SetEffect(kFileNameCaption);
    renderer.SetText(FindFileName(fileInfo.path.c_str()), -1);
    renderer.Apply(picture.get(), 0, 1);
    return picture;
}

int CMusicItem::MakeThumbnail(int, int, int, int, int, int minSeconds)
{
    if (fileInfo.audioType == eAudioUnknown)
        return 0;
    {
        // The inner scope destroys this stream before the audio reader opens the same path.
        CWin32FileStream stream(fileInfo.path.c_str(), 0);
        if (stream.GetHandle() <= 0)
            return 0;
        fileInfo.ReadFileTimes(&stream);
    }
    {
        CAudioStreamReader reader(fileInfo.path.c_str());
        if (FAILED(reader.PrepareRead(kReadBlockBytes)))
            return 0;
        const std::int64_t duration = reader.GetDuration();
        // The record holds 32-bit milliseconds, so a longer duration is cut to INT32_MAX. The test
        // below uses the uncut 64-bit value: with minSeconds 3, 2999 ms is refused and 3000 ms
        // passes. A refused file has its length recorded already.
        fileInfo.rangeLength = static_cast<std::int32_t>(std::min<std::int64_t>(duration, INT32_MAX));
        fileInfo.fileLength = fileInfo.rangeLength;
        if (duration < static_cast<std::int64_t>(minSeconds) * 1000)
            return 0;
        WAVEFORMATEX wave;
        if (SUCCEEDED(reader.GetFormat(&wave))) {
            fileInfo.sampleRate = wave.nSamplesPerSec ? wave.nSamplesPerSec : kDefaultSampleRate;
            fileInfo.channels = wave.nChannels;
            fileInfo.bitsPerSample = wave.wBitsPerSample;
        }
        reader.Close();
    }

    // Tags never decide whether the file is added; what was read before an error is kept.
    SMusicTags tags;
    CWin32FileStream tagFile(fileInfo.path.c_str(), 0);
    if (tagFile.GetHandle() > 0) {
        if (fileInfo.audioType == eAudioMp3) {
            // The ID3v1 tag is a fallback, read when the ID3v2 reader reports failure.
            if (!ReadId3v2Tag(&tagFile, &tags))
                ReadId3v1Tag(&tagFile, &tags);
        } else if (fileInfo.audioType == eAudioWma) {
            ReadAsfDescriptions(&tagFile, &tags);
        }
    }
    // These four are replaced even by empty values, so a WAV file, for which no tags are read,
    // ends with the defaults of SMusicTags.
    artist = tags.artist;
    album = tags.album;
    year = tags.year;
    genre = tags.genre;
    if (!tags.title.empty())
        fileInfo.title = tags.title;
    if (!tags.comment.empty())
        fileInfo.comment = tags.comment;
    return 1;
}
