#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Little-endian cursor over a model file read whole. The caller checks the file's size against the
// grids first, so a short read here is an internal fault, not a format error.
class CModelReader
{
public:
    explicit CModelReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    uint16_t U16();
    uint32_t U32();
    size_t Remaining() const { return m_bytes.size() - m_offset; }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_offset = 0;
};

class CModelWriter
{
public:
    void U16(uint16_t value);
    void U32(uint32_t value);
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    void Reserve(size_t size) { m_bytes.reserve(size); }

private:
    std::vector<uint8_t> m_bytes;
};

// Reads the file when it holds exactly `size` bytes; false when it cannot be opened or its size differs.
bool ReadModelFile(const std::string& path, uint64_t size, std::vector<uint8_t>& bytes);

// Writes the file through a temporary file in the same folder renamed over the old one; false on failure.
bool WriteModelFile(const std::string& path, std::span<const uint8_t> bytes);
