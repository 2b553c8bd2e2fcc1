#include "Components/Petravox/ModelFile.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

uint16_t CModelReader::U16()
{
    if (Remaining() < 2)
        throw std::logic_error("model file: read past the checked size");
    const uint8_t* p = m_bytes.data() + m_offset;
    m_offset += 2;
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t CModelReader::U32()
{
    if (Remaining() < 4)
        throw std::logic_error("model file: read past the checked size");
    const uint8_t* p = m_bytes.data() + m_offset;
    m_offset += 4;
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void CModelWriter::U16(uint16_t value)
{
    m_bytes.push_back(static_cast<uint8_t>(value));
    m_bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void CModelWriter::U32(uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        m_bytes.push_back(static_cast<uint8_t>(value >> shift));
}

// FIXME: open, read and write through the shared file functions (FileOpen modes 0 and 1, FileRead,
// FileWrite, FileClose) once they are in the same tree as the picture model.
namespace {

struct SFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, SFileCloser>;

} // namespace

bool ReadModelFile(const std::string& path, uint64_t size, std::vector<uint8_t>& bytes)
{
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return false;
    // One byte more than expected tells a long file from an exact one without asking for its length.
    bytes.assign(static_cast<size_t>(size) + 1, 0);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (got != size)
        return false;
    bytes.resize(static_cast<size_t>(size));
    return true;
}

bool WriteModelFile(const std::string& path, std::span<const uint8_t> bytes)
{
    const std::string temporary = path + ".tmp";
    {
        FilePtr file(std::fopen(temporary.c_str(), "wb"));
        if (!file)
            return false;
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
        if (std::fclose(file.release()) != 0 || !written) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
