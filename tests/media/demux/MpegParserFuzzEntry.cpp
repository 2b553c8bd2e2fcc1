#include "tests/media/demux/MpegParserFuzzEntry.h"

#include "Main/media/demux/MpegStreamParser.h"
#include "Platform/base/Folders.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// The parser reads files only: the input goes to a private temporary file, removed at the end.
class CInputFile
{
public:
    CInputFile(const std::uint8_t* data, std::size_t size)
    {
        m_path = GetTempFolder() + "/mpeg-parser-fuzz-XXXXXX";
        const int fd = ::mkstemp(m_path.data());
        Check(fd >= 0);
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::write(fd, data + done, size - done);
            Check(n > 0);
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
    ~CInputFile() { ::unlink(m_path.c_str()); }
    const char* Path() const { return m_path.c_str(); }

private:
    std::string m_path;
};

} // namespace

void RunMpegStreamParserInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    // The first byte chooses the stream kind, the seek flag and a small read buffer, which
    // moves refills (and start codes across them) through the input.
    const bool programStream = data[0] & 1;
    const bool first = data[0] & 2;
    const std::size_t readBuffer = (data[0] & 4) ? 16 + (data[0] >> 3) : 2097152;
    CInputFile file(data + 1, size - 1);
    constexpr std::int64_t kDurationMs = 2000;

    CMpegStreamParser parser;
    if (parser.Open(file.Path(), 25.0, kDurationMs, programStream, readBuffer) != S_OK)
        return;
    std::vector<std::uint8_t> picture(CMpegStreamParser::kUnitBufferBytes);
    std::vector<std::uint8_t> audio(CMpegStreamParser::kUnitBufferBytes);
    for (std::int64_t t : {std::int64_t(0), std::int64_t(1500), kDurationMs - 1}) {
        std::int64_t gop = 0;
        std::uint64_t position = 0;
        if (parser.SeekTime(t, &gop, &position, first) != S_OK)
            continue;
        Check(position < size);
        if (parser.SetPosition(gop, position, 400) != S_OK)
            continue;
        // Each unit delivered takes at least four bytes of the file, so this many calls end it.
        std::size_t calls = 0;
        for (;;) {
            std::size_t pictureBytes = 0, audioBytes = 0;
            const HRESULT result = parser.ReadFrameData(picture.data(), audio.data(), &pictureBytes, &audioBytes);
            Check(pictureBytes < CMpegStreamParser::kUnitBufferBytes && audioBytes < CMpegStreamParser::kUnitBufferBytes);
            if (result != S_OK || (pictureBytes == 0 && audioBytes == 0))
                break;
            Check(++calls <= size / 2 + 8);
        }
    }
    parser.Close();
    parser.Close();
}
