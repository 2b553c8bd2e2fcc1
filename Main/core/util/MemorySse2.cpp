#include "Main/core/util/MemorySse2.h"

#include <emmintrin.h>

void FastCopyBlocksSse2(unsigned char* destination, const unsigned char* source, std::size_t blocks)
{
    for (std::size_t b = 0; b < blocks; ++b, source += 128, destination += 128) {
        _mm_prefetch(reinterpret_cast<const char*>(source) + 128, _MM_HINT_NTA);
        __m128i r[8];
        for (int i = 0; i < 8; ++i)
            r[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(source) + i);
        for (int i = 0; i < 8; ++i)
            _mm_stream_si128(reinterpret_cast<__m128i*>(destination) + i, r[i]);
    }
    // Streaming stores are weakly ordered; later readers on other threads must see the copy.
    _mm_sfence();
}
