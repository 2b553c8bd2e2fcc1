/*
 * Moves model data between little-endian bytes and integers, and whole model files between memory
 * and disk. Reading accepts only a file of exactly the expected size; writing goes through a
 * temporary file, so the target is replaced only after a complete write.
 */
#include "Components/Petravox/ModelFile.h"

#include "Main/core/io/FileFunctions.h"
#include "Platform/base/FileSystem.h"

#include <stdexcept>

uint16_t CModelReader::U16()
{
    // Callers are expected to check the size beforehand, so running short is a logic error and not
    // a bad-file result.
    if (Remaining() < 2)
        throw std::logic_error("model file: read past the checked size");
    const uint8_t* p = m_bytes.data() + m_offset;
    m_offset += 2;
    // Low byte first: 0x34, 0x12 reads as 0x1234.
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t CModelReader::U32()
{
    if (Remaining() < 4)
        throw std::logic_error("model file: read past the checked size");
    const uint8_t* p = m_bytes.data() + m_offset;
    m_offset += 4;
    // The bytes are widened to unsigned first, as shifting an int by 24 could reach its sign bit.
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

namespace {

// Closes a handle of the file functions on every way out.
class CFileHandle
{
public:
    explicit CFileHandle(int handle) : m_handle(handle) {}
    ~CFileHandle()
    {
        if (m_handle > 0)
            FileClose(m_handle);
    }
    // A copy would close the same handle twice.
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;

    int Get() const { return m_handle; }
    // Closes now, for a caller that must know the writes reached the file.
    bool Close()
    {
        // The handle is cleared first so that the destructor does not close it again.
        const int handle = m_handle;
        m_handle = 0;
        return FileClose(handle) == 0;
    }

private:
    int m_handle;
};

} // namespace

bool ReadModelFile(const std::string& path, uint64_t size, std::vector<uint8_t>& bytes)
{
    CFileHandle file(FileOpen(path.c_str(), eFileRead));
    // The size limit leaves room for the extra byte in the 32-bit read length.
    if (file.Get() <= 0 || size >= UINT32_MAX)
        return false;
    // One byte more than expected tells a long file from an exact one.
    bytes.assign(static_cast<size_t>(size) + 1, 0);
    const int got = FileRead(file.Get(), bytes.data(), static_cast<unsigned>(bytes.size()));
    // With 100 bytes expected, a file of 120 returns 101 and is refused. After a failure bytes may
    // already be overwritten.
    if (got < 0 || static_cast<uint64_t>(got) != size)
        return false;
    bytes.resize(static_cast<size_t>(size));
    return true;
}

bool WriteModelFile(const std::string& path, std::span<const uint8_t> bytes)
{
    const std::string temporary = path + ".tmp";
    if (bytes.size() >= UINT32_MAX)
        return false;
    {
        CFileHandle file(FileOpen(temporary.c_str(), eFileCreate));
        if (file.Get() <= 0)
            return false;
        const int written = FileWrite(file.Get(), bytes.data(), static_cast<unsigned>(bytes.size()));
        // Close comes first in the test so that it runs in every case, before the temporary file
        // is deleted.
        if (!file.Close() || written < 0 || static_cast<size_t>(written) != bytes.size()) {
            DeleteFileAt(temporary.c_str());
            return false;
        }
    }
    // The handle went out of scope above, so the temporary file is closed before it takes the
    // target's place.
    if (!ReplaceFileSafely(path.c_str(), temporary.c_str())) {
        DeleteFileAt(temporary.c_str());
        return false;
    }
    return true;
}
