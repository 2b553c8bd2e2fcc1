// The syntax layer of the MPEG video decoder: bit reader, start-code search, sequence, GOP,
// picture and slice headers with their extensions, the picture-stepping driver and the DC-image
// decoder (ISO/IEC 11172-2 and 13818-2, sections 6.2 and 6.3).
#include "Main/media/video/MpegVideoDecoder.h"

#include "Main/media/demux/MpegDemuxer.h"
#include "Main/media/demux/MpegErrors.h"
#include "Main/media/video/MpegVideoTables.h"

#include <algorithm>
#include <cstring>

namespace {

// Start codes are compared as whole 32-bit words: the prefix 00 00 01 and one identifying byte.
// Slice codes have no constant here because NextPicture passes over them like any other code it
// does not handle.
constexpr uint32_t kPictureStartCode = 0x00000100;
constexpr uint32_t kUserDataStartCode = 0x000001B2;
constexpr uint32_t kSequenceHeaderCode = 0x000001B3;
constexpr uint32_t kExtensionStartCode = 0x000001B5;
constexpr uint32_t kSequenceEndCode = 0x000001B7;
constexpr uint32_t kGroupStartCode = 0x000001B8;
constexpr uint32_t kPackStartCode = 0x000001BA;
constexpr uint32_t kVideoStreamCode = 0x000001E0;

} // namespace

// ---- Bit reader -------------------------------------------------------------------------------

void CMpegVideoDecoder::Refill()
{
    // The unread bits are the low m_count bits of the cache. Callers come here with at most 32 of
    // them, so the shift pushes out only bits already consumed. If the read raises at the end of
    // the data, cache and count keep the values they had on entry.
    m_cache = (m_cache << 32) | m_demuxer->ReadUInt32();
    m_count += 32;
}

void CMpegVideoDecoder::AlignToByte()
{
    // Whole 32-bit words enter the cache, so m_count % 8 is the number of bits left in a partly
    // read byte: 45 unread bits become 40. The refill below also primes an empty reader, where
    // m_count is 0.
    m_count -= m_count % 8;
    if (m_count <= 32)
        Refill();
}

void CMpegVideoDecoder::NextStartCode()
{
    AlignToByte();
    // Stops with the prefix still unread, so the caller can peek at the full code or consume it.
    // Without a start code ahead, the loop ends through the exception the demultiplexer raises at
    // the end of the data.
    while (PeekBits(24) != 1)
        SkipBits(8);
}

int CMpegVideoDecoder::SearchStartCode(uint32_t code)
{
    // The end of the data counts as "not found" here: an exception from the search becomes 0,
    // whereas NextStartCode lets it through to its caller.
    try {
        AlignToByte();
        for (;;) {
            if (PeekBits(32) == code) {
                SkipBits(32);
                return 1;
            }
            // After the alignment m_count is a multiple of 8 and at least 32. With 48 unread bits
            // the code is tested at 48, 40 and 32, and then the cache has no further complete
            // candidate.
            if (m_count == 32)
                break;
            m_count -= 8; // more than 32 bits stay valid, no refill needed
        }
        // The four unread bytes do not start the code; the last three may, so they go along.
        uint32_t carried = static_cast<uint32_t>(m_cache) & 0xFFFFFF;
        m_cache = 0;
        m_count = 0;
        if (!m_demuxer->FindStartCode(code, carried))
            return 0;
        m_cache = m_demuxer->ReadUInt32();
        m_count = 32;
        return 1;
    } catch (...) {
        return 0;
    }
}

void CMpegVideoDecoder::ResetBitReader()
{
    // With m_count at 0 nothing may be peeked, since PeekBits would shift a 64-bit value by 64.
    // The next access has to go through AlignToByte, as NextStartCode and SearchStartCode do,
    // which fills the cache first.
    m_cache = 0;
    m_count = 0;
    m_status = 0;
    // A picture header parsed ahead belongs to the old position and must not be handed out after
    // the move.
    m_pendingPicture = false;
    // A seek breaks the chain of references: nothing decoded before it may be predicted from.
    m_forward.valid = m_backward.valid = m_bFrame.valid = false;
}

// ---- Headers ----------------------------------------------------------------------------------

void CMpegVideoDecoder::ReadMatrix(int* matrix)
{
    // The stream sends the entries in zigzag order; the scan table turns each index into a raster
    // position, so the stored matrices are in raster order.
    for (int i = 0; i < 64; ++i)
        matrix[g_mpegZigzagScan[i]] = static_cast<int>(GetBits(8));
}

void CMpegVideoDecoder::ParseSequenceHeader()
{
    m_horizontalSize = static_cast<int>(GetBits(12));
    m_verticalSize = static_cast<int>(GetBits(12));
    m_aspectRatio = static_cast<int>(GetBits(4));
    m_frameRateCode = static_cast<int>(GetBits(4));
    // The 4-bit code indexes the table unchecked, so the table needs an entry for each value from
    // 0 to 15.
    m_frameRate = g_mpegFrameRates[m_frameRateCode];
    m_bitRateValue = static_cast<int>(GetBits(18));
    SkipBits(1);  // marker
    m_vbvBufferValue = static_cast<int>(GetBits(10));
    // Only a sequence extension supplies these high bits. Clearing them keeps values of an earlier
    // sequence out of DeclaredBitRate and VbvBufferBytes.
    m_bitRateExtension = m_vbvBufferExtension = 0;
    SkipBits(1);  // constrained_parameters_flag
    m_loadFlags[0] = static_cast<int>(GetBits(1));
    if (m_loadFlags[0])
        ReadMatrix(m_intraMatrix);
    else
        std::copy(g_mpegDefaultIntraMatrix, g_mpegDefaultIntraMatrix + 64, m_intraMatrix);
    m_loadFlags[1] = static_cast<int>(GetBits(1));
    if (m_loadFlags[1])
        ReadMatrix(m_nonIntraMatrix);
    else
        std::fill(m_nonIntraMatrix, m_nonIntraMatrix + 64, 16);
    std::copy(m_intraMatrix, m_intraMatrix + 64, m_chromaIntraMatrix);
    std::copy(m_nonIntraMatrix, m_nonIntraMatrix + 64, m_chromaNonIntraMatrix);
    // A quantiser matrix entry of 0 is forbidden; 1 keeps the arithmetic sound on damaged data.
    for (int* m : {m_intraMatrix, m_nonIntraMatrix, m_chromaIntraMatrix, m_chromaNonIntraMatrix})
        std::replace(m, m + 64, 0, 1);
    m_weightsScale = -1;
    // Must come after the 12-bit sizes are stored, because a sequence extension adds its high bits
    // to them.
    ParseExtensionsAndUserData();
}

void CMpegVideoDecoder::ParseExtensionsAndUserData()
{
    for (;;) {
        // Realigns first, since an extension parser may stop in the middle of a byte. It also
        // steps over whatever the previous round left unread: user data bytes, or the body of an
        // extension that is not parsed.
        NextStartCode();
        uint32_t code = PeekBits(32);
        if (code == kExtensionStartCode) {
            SkipBits(32);
            switch (GetBits(4)) {
            case 1: ParseSequenceExtension(); break;
            case 2: ParseSequenceDisplayExtension(); break;
            case 3: ParseQuantMatrixExtension(); break;
            case 4: break; // copyright: nothing the decoder uses
            case 7: ParsePictureDisplayExtension(); break;
            case 8: ParsePictureCodingExtension(); break;
            default: break;
            }
        } else if (code == kUserDataStartCode) {
            SkipBits(32);
        } else {
            // The code is only peeked at, so the caller's next NextStartCode finds it again.
            return;
        }
    }
}

void CMpegVideoDecoder::ParseSequenceExtension()
{
    SkipBits(8); // profile_and_level_indication
    m_progressiveSequence = static_cast<int>(GetBits(1));
    m_codedProgressiveSequence = m_progressiveSequence;
    int chromaFormat = static_cast<int>(GetBits(2));
    // The extension carries bits 12 and 13 of the size. Low bits of 256 with an extension of 1
    // give 4096 + 256 = 4352. The mask drops high bits left by an earlier extension, so parsing a
    // second one does not mix the two.
    m_horizontalSize = (m_horizontalSize & 0xFFF) | static_cast<int>(GetBits(2) << 12);
    m_verticalSize = (m_verticalSize & 0xFFF) | static_cast<int>(GetBits(2) << 12);
    m_bitRateExtension = static_cast<int>(GetBits(12));
    SkipBits(1);
    m_vbvBufferExtension = static_cast<int>(GetBits(8));
    SkipBits(1); // low_delay
    SkipBits(2);
    SkipBits(5); // frame_rate_extension_n, _d
    m_mpeg2 = true;
    // 4:2:0 and 4:2:2 are decoded; 4:4:4 (and the reserved 0) are refused. The frame store is made
    // for the first sequence's chroma, so a stream whose chroma format changes is refused too.
    if (chromaFormat != 1 && chromaFormat != 2)
        ThrowMpegFormatError();
    if (m_codedWidth && chromaFormat != m_chromaFormat)
        ThrowMpegFormatError();
    m_chromaFormat = chromaFormat;
}

void CMpegVideoDecoder::ParseSequenceDisplayExtension()
{
    m_videoFormat = static_cast<int>(GetBits(3));
    if (GetBits(1))
        SkipBits(24); // colour_primaries, transfer_characteristics, matrix_coefficients
    SkipBits(14);
    SkipBits(1);
    SkipBits(14);
}

void CMpegVideoDecoder::ParseQuantMatrixExtension()
{
    int* targets[4] = {m_intraMatrix, m_nonIntraMatrix, m_chromaIntraMatrix, m_chromaNonIntraMatrix};
    // The order matters: a luma matrix is first copied to its chroma counterpart, and a chroma
    // matrix sent later in the same extension then replaces that copy. Matrices whose flag is 0
    // keep their entries, except for chroma ones overwritten by such a copy.
    for (int i = 0; i < 4; ++i) {
        m_loadFlags[i] = static_cast<int>(GetBits(1));
        if (!m_loadFlags[i])
            continue;
        ReadMatrix(targets[i]);
        std::replace(targets[i], targets[i] + 64, 0, 1);
        m_weightsScale = -1;
        if (i < 2)
            std::copy(targets[i], targets[i] + 64, targets[i + 2]);
    }
}

void CMpegVideoDecoder::ParsePictureDisplayExtension()
{
    // The number of offset pairs is not coded; it follows from the fields or frames the picture is
    // shown for. The picture coding extension must therefore have been parsed already, as it sets
    // the structure and repeat flags used here.
    int offsets;
    if (m_progressiveSequence)
        offsets = m_repeatFirstField ? (m_topFieldFirst ? 3 : 2) : 1;
    else if (m_pictureStructure != 3)
        offsets = 1;
    else
        offsets = m_repeatFirstField ? 3 : 2;
    for (int i = 0; i < offsets; ++i) {
        // A 16-bit offset and its marker bit, horizontal first, then vertical.
        SkipBits(17);
        SkipBits(17);
    }
}

void CMpegVideoDecoder::ParsePictureCodingExtension()
{
    // First index: 0 forward, 1 backward; second index: 0 horizontal, 1 vertical.
    m_fCode[0][0] = static_cast<int>(GetBits(4));
    m_fCode[0][1] = static_cast<int>(GetBits(4));
    m_fCode[1][0] = static_cast<int>(GetBits(4));
    m_fCode[1][1] = static_cast<int>(GetBits(4));
    m_intraDcPrecision = static_cast<int>(GetBits(2));
    m_pictureStructure = static_cast<int>(GetBits(2));
    m_topFieldFirst = static_cast<int>(GetBits(1));
    m_framePredFrameDct = static_cast<int>(GetBits(1));
    m_concealmentMotionVectors = static_cast<int>(GetBits(1));
    m_qScaleType = static_cast<int>(GetBits(1));
    m_intraVlcFormat = static_cast<int>(GetBits(1));
    m_alternateScan = static_cast<int>(GetBits(1));
    m_repeatFirstField = static_cast<int>(GetBits(1));
    SkipBits(1); // chroma_420_type
    m_progressiveFrame = static_cast<int>(GetBits(1));
    if (GetBits(1)) // composite_display_flag
        SkipBits(20);
    // picture_structure 0 is reserved; a frame is the safe reading.
    if (m_pictureStructure == 0)
        m_pictureStructure = 3;
}

int CMpegVideoDecoder::SkipExtraInformation()
{
    int count = 0;
    while (GetBits(1)) {
        SkipBits(8);
        ++count;
    }
    return count;
}

int CMpegVideoDecoder::ParseSliceHeader()
{
    // The slice start code numbers only 175 macroblock rows, and 175 x 16 = 2800 lines. Taller
    // MPEG-2 pictures put three more row bits in front of the quantiser code.
    int extension = (m_mpeg2 && m_verticalSize > 2800) ? static_cast<int>(GetBits(3)) : 0;
    SetQuantiserScale(static_cast<int>(GetBits(5)));
    // In MPEG-2 this bit announces the intra-slice byte, in MPEG-1 the first extra-information
    // byte. Both are one byte followed by further flagged bytes, so one path serves both.
    if (GetBits(1)) {
        SkipBits(8);
        SkipExtraInformation();
    }
    return extension;
}

void CMpegVideoDecoder::ParseGop()
{
    m_gopFilePosition = m_demuxer->VideoPacketPosition();
    // Taken before any bits are read, while the reader stands just behind the group start code.
    // The unread bytes in the cache are subtracted: Tell() at 1000 with 48 unread bits gives 994.
    m_gopStreamPosition = m_demuxer->Tell() - m_count / 8;
    ++m_gopCount;
    // The 25-bit time code, then closed_gop in bit 1 and broken_link in bit 0.
    m_gopWord = GetBits(27);
    ParseExtensionsAndUserData();
}

int CMpegVideoDecoder::NextPicture(int kind, bool fromNextGop)
{
    auto wanted = [&](int type) { return kind == 0 || kind == type || (kind == 5 && (type == 1 || type == 2)); };
    if (m_pendingPicture) {
        // A field picture that turned out not to complete the previous frame was parsed already.
        m_pendingPicture = false;
        if (wanted(m_pictureCodingType) && !(kind == 1 && fromNextGop))
            return 1;
    }
    // fromNextGop takes effect only together with kind 1; for other kinds the scan below starts at
    // the current position.
    if (kind == 1 && fromNextGop) {
        if (!SearchStartCode(kGroupStartCode))
            return 0;
        ParseGop();
    }
    // Headers are parsed even while unwanted pictures are passed over, so matrices and GOP values
    // stay current. The end of the data raises from here; only a sequence end code gives 0.
    for (;;) {
        NextStartCode();
        uint32_t code = GetBits(32);
        switch (code) {
        case kPictureStartCode: {
            m_temporalReference = static_cast<int>(GetBits(10));
            m_pictureCodingType = static_cast<int>(GetBits(3));
            m_vbvDelay = static_cast<int>(GetBits(16));
            if (m_pictureCodingType == 2 || m_pictureCodingType == 3) {
                m_fullPelForward = static_cast<int>(GetBits(1));
                m_forwardFCode = static_cast<int>(GetBits(3));
            }
            if (m_pictureCodingType == 3) {
                m_fullPelBackward = static_cast<int>(GetBits(1));
                m_backwardFCode = static_cast<int>(GetBits(3));
            }
            SkipExtraInformation();
            // An MPEG-1 picture has no coding extension to set the structure, so it is a frame.
            if (!m_mpeg2)
                m_pictureStructure = 3;
            ParseExtensionsAndUserData();
            if (wanted(m_pictureCodingType))
                return 1;
            break;
        }
        case kSequenceHeaderCode:
            ParseSequenceHeader();
            break;
        case kGroupStartCode:
            ParseGop();
            break;
        case kSequenceEndCode:
            return 0;
        default:
            break;
        }
    }
}

void CMpegVideoDecoder::FindSequenceHeader()
{
    for (;;) {
        NextStartCode();
        uint32_t code = GetBits(32);
        // The packet-mode test makes the switch happen once; later pack or video codes fall
        // through and the search goes on.
        if ((code == kPackStartCode || code == kVideoStreamCode) && !m_demuxer->IsPacketMode()) {
            // A program stream: from here on the bit reader must see video payload only, so the
            // demultiplexer starts over at this code in packet mode with the cache emptied.
            m_programStream = true;
            // The code was already consumed, hence the extra 4 bytes. For a code at position 0, 8
            // bytes have been read and 32 bits are unread: 8 - 4 - 4 = 0.
            int64_t codePosition = m_demuxer->Tell() - m_count / 8 - 4;
            m_demuxer->EnablePacketMode();
            m_demuxer->SetPosition(codePosition);
            m_cache = 0;
            m_count = 0;
            continue;
        }
        if (code == kSequenceHeaderCode) {
            ParseSequenceHeader();
            return;
        }
    }
}

// ---- DC images --------------------------------------------------------------------------------
