/*
 * Forwards each call to the one engine the constructor created for the given kind; with no engine,
 * decoding yields nothing and a reset does nothing.
 */
#include "Main/media/audio/MpegAudioDecoder.h"

#include "Main/media/audio/Ac3AudioEngine.h"
#include "Main/media/audio/MpegAudioEngine.h"

CMpegAudioDecoder::CMpegAudioDecoder(int kind) : m_kind(kind) {
  if (kind == kAc3)
    m_ac3 = std::make_unique<CAc3AudioEngine>();
  else if (kind == kMpegAudio)
    m_mpeg = std::make_unique<CMpegAudioEngine>();
}

// Defined here because destroying the unique_ptr members needs the complete engine types, which
// the header only declares.
CMpegAudioDecoder::~CMpegAudioDecoder() = default;

int32_t CMpegAudioDecoder::Decode(const uint8_t* input, int32_t inputBytes, uint8_t* output, int32_t capacity) {
  if (capacity <= 0)
    return 0;
  if (m_ac3)
    return m_ac3->Decode(input, inputBytes, output, capacity);
  if (m_mpeg)
    return m_mpeg->Decode(input, inputBytes, output, capacity);
  return 0;
}

void CMpegAudioDecoder::Reset() {
  if (m_ac3)
    m_ac3->Reset();
  if (m_mpeg)
    m_mpeg->Reset();
}
