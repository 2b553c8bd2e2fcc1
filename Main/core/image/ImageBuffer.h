#pragma once

// The reference-counted buffer interface of RGB pictures. The count starts at 0; the Release that
// brings it back to 0 deletes the whole picture through its virtual destructor. AddRef and Release
// may be called from any thread.

#include "Platform/base/WinTypes.h"

#include <cstdint>

// {E69BD884-B25C-4D20-AECA-4F942C7DDE89}
inline constexpr IID IID_IImageBuffer = {0xE69BD884, 0xB25C, 0x4D20, {0xAE, 0xCA, 0x4F, 0x94, 0x2C, 0x7D, 0xDE, 0x89}};

class IImageBuffer : public IUnknown
{
public:
    // Each copies out the picture's common field; E_POINTER for a null out pointer.
    virtual HRESULT GetSize(std::int32_t* width, std::int32_t* height) = 0;
    virtual HRESULT GetBpp(std::int32_t* bits) = 0;
    virtual HRESULT GetStride(std::int32_t* bytes) = 0;
    virtual HRESULT GetPitch(std::int32_t* bytes) = 0;
    // The picture's own Lock and Unlock.
    virtual HRESULT Lock(std::uint8_t** bits) = 0;
    virtual HRESULT Unlock() = 0;

protected:
    ~IImageBuffer() = default;
};
