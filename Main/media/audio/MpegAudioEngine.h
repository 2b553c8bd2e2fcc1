// Decoding engine for MPEG audio layers I and II (ISO/IEC 11172-3 and the half-rate extension of
// ISO/IEC 13818-3); layer III frames are recognised and skipped. Reached through
// CMpegAudioDecoder. Not thread-safe: one engine per stream, used by one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "Main/media/audio/MpegAudioHeader.h"
#include "Main/media/audio/MpegAudioSynthesis.h"

class CMpegAudioEngine {
public:
  CMpegAudioEngine();

  // Consumes the input and appends whole frames of interleaved stereo 16-bit PCM (a one-channel
  // stream on both sides) to output; returns the bytes written. A frame that does not fit within
  // capacity ends the call, and that frame and the rest of the input are lost. Bytes that form no
  // frame are skipped; a frame may be split over any number of calls.
  //
  // After a reset (and whenever the frames stop following one another) a header counts only when
  // the next header of the same stream follows it exactly one frame later, so that a sync word
  // inside the data of a frame entered in the middle never decodes to a loud false frame; the
  // first frame is therefore held until four bytes past its end have arrived. A frame whose CRC
  // fails comes out as silence of its length; a stream whose CRC words keep failing on frames that
  // follow one another is taken to carry wrong CRC words, and they are no longer checked.
  int32_t Decode(const uint8_t* input, int32_t inputBytes, uint8_t* output, int32_t capacity);

  // Forgets the partly gathered frame, the synchronisation and the synthesis history (after a seek).
  void Reset();

private:
  static constexpr int kFrameBufferBytes = 4096;
  static constexpr int kMaxBlockSamples = 1152 * 2;

  static constexpr int kCrcMissesBeforeDistrust = 3;

  // Decodes the frame in m_frame (silence through the filter bank when muted) into m_block;
  // returns the samples per channel, 0 for none.
  int DecodeFrame(bool mute);
  void DecodeLayer1();
  void DecodeLayer2();
  // True when the frame carries no CRC word or its CRC word matches.
  bool CrcHolds() const;

  std::vector<uint8_t> m_pending;  // input not consumed yet: from a header (or a search) on
  bool m_synced = false;           // the frame decoded last was confirmed and the next follows it
  uint32_t m_lastHeader = 0;
  int m_crcMisses = 0;             // frames in a row whose CRC failed
  bool m_trustCrc = true;
  CMpegAudioHeader m_header;
  // The payload, followed by zero bytes so that a bit reader running off a damaged frame reads
  // silence rather than the previous frame.
  uint8_t m_frame[kFrameBufferBytes + 8] = {};
  CMpegAudioSynthesis m_synthesis;
  int16_t m_block[kMaxBlockSamples] = {};
};
