// The fuzz target's corpus replayed by every test build, with damaged variants of each input.

#include "tests/media/demux/MpegParserFuzzEntry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<std::vector<std::uint8_t>> Corpus()
{
    std::vector<std::filesystem::path> files;
    for (const auto& item : std::filesystem::directory_iterator(TAVELOR_PARSER_FUZZ_CORPUS))
        if (item.is_regular_file())
            files.push_back(item.path());
    // Directory iteration order is unspecified; sorting makes the replay order the same on every
    // run.
    std::sort(files.begin(), files.end());
    std::vector<std::vector<std::uint8_t>> inputs;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        inputs.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return inputs;
}

} // namespace

// The parser keeps its properties on every kept input.
TEST(MpegParserFuzzReplay, Corpus)
{
    const auto inputs = Corpus();
    // Without a minimum, an empty corpus folder would let the loop below pass having tested
    // nothing.
    ASSERT_GE(inputs.size(), 5u);
    for (const auto& input : inputs)
        RunMpegStreamParserInput(input.data(), input.size());
}

// ... and on damaged copies: cut short, bytes flipped, start codes planted, lengths maximised.
TEST(MpegParserFuzzReplay, DamagedInputs)
{
    for (const auto& input : Corpus()) {
        // Gives at most seven prefixes, never the full input: 700 bytes step by 101, cutting at 1,
        // 102 and so on to 607. A cut of 1 leaves just the control byte, so the parser gets an
        // empty file.
        for (std::size_t cut = 1; cut < input.size(); cut += input.size() / 7 + 1)
            RunMpegStreamParserInput(input.data(), cut);
        for (std::size_t step : {97u, 1009u}) {
            std::vector<std::uint8_t> flipped = input;
            // Starts at 49 or 505, past byte 0, so the stream kind and read buffer size stay as in
            // the original input.
            for (std::size_t i = 1 + step / 2; i < flipped.size(); i += step)
                flipped[i] ^= 0xFF;
            RunMpegStreamParserInput(flipped.data(), flipped.size());
        }
        std::vector<std::uint8_t> planted = input;
        // Adding 6 to the index, not subtracting it from the size, avoids unsigned wraparound on
        // short inputs.
        for (std::size_t i = 50; i + 6 < planted.size(); i += 733) {
            // The code byte ranges from 0xB3 to 0xF2: at 50 it is 0xE5, at 783 it is 0xC2.
            const std::uint8_t code[] = {0, 0, 1, static_cast<std::uint8_t>(0xB3 + i % 0x40), 0xFF, 0xFF};
            std::copy(std::begin(code), std::end(code), planted.begin() + static_cast<std::ptrdiff_t>(i));
        }
        RunMpegStreamParserInput(planted.data(), planted.size());
    }
}
