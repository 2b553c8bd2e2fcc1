/*
 * Decodes and encodes JPEG with libjpeg, using byte streams as source and destination. A
 * CJpegCodec is opened once, for reading or for writing; opening for reading takes in the header
 * and the EXIF orientation, and the pixels follow row by row in a later call. The Guarded
 * functions hold the setjmp that JpegErrorExit jumps to, and Check or the caller turns their
 * failure into an exception or a 0. Decoding lets the library shrink the picture first and leaves
 * the remaining step to the area scaler. The free functions use a codec for a single call.
 */
#include "Main/core/codecs/JpegCodec.h"

#include "Main/core/imageops/AreaLinearScale.h"
#include "Main/core/io/ByteStream.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/FitRect.h"
#include "Main/core/imageops/PictureTurn.h"
#include "Main/core/util/CpuInfo.h"
#include "Main/core/image/ImageBase.h"
#include "Main/core/codecs/ImagePlacement.h"
#include "Main/core/image/ImageView.h"
#include "Main/core/image/PixelLock.h"
#include "Main/core/util/MyError.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/image/Yuv.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

// ---- Library state, error exit, source and destination managers ----

namespace {

constexpr std::size_t kSourceBufferSize = 102400;
constexpr std::size_t kDestinationBufferSize = 4096;
// Reported to the library as its memory, so ordinary pictures never need temporary storage.
constexpr long kLibraryMemory = 1000000000;
// Read before the header gives the picture's size (MaxJpegScans then).
constexpr int kMinScans = 20;

// pub has to stay the first member: the library knows only a pointer to it, which JpegErrorExit
// casts back to the whole structure.
struct SJpegErrorManager
{
    jpeg_error_mgr pub;
    // Set afresh by each guarded function and valid only while that function is still on the
    // stack.
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// pub stands first for the cast back from cinfo->src. The structure and its buffer live in the
// library's permanent pool and go when the decompress object is destroyed.
struct SJpegStreamSource
{
    jpeg_source_mgr pub;
    CByteStream* stream;
    JOCTET* buffer;
    boolean startOfFile;
    int maxScans;
    boolean cutShort; // the rest of the file is left out: only an end-of-image marker follows
    boolean endedEarly; // the file ended before its picture did
};

struct SJpegStreamDestination
{
    jpeg_destination_mgr pub;
    CByteStream* stream;
    JOCTET* buffer;
};

// A fatal library error leaves the library's frames by longjmp to the guarded call that entered it;
// the C++ caller turns the failed call into EMyFileFormatError.
[[noreturn]] void JpegErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<SJpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::fprintf(stderr, "%s\n", err->message);
    // No destructors run in the frames that are jumped over, so the callbacks of this source and
    // destination must not hold objects that need one.
    std::longjmp(err->jump, 1);
}

void SourceInit(j_decompress_ptr cinfo)
{
    // Until the first block arrives, finding no data is a fatal error and not a truncated file.
    reinterpret_cast<SJpegStreamSource*>(cinfo->src)->startOfFile = TRUE;
}

boolean SourceFill(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<SJpegStreamSource*>(cinfo->src);
    // After LimitScans has cut the file short the stream is not read again, so the marker made
    // below is all that follows.
    int got = src->cutShort ? 0 : src->stream->Read(src->buffer, static_cast<int>(kSourceBufferSize));
    if (got <= 0)
    {
        if (src->startOfFile)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // A cut by the scan limit is not the file's own end, so it leaves endedEarly alone.
        if (!src->cutShort)
            src->endedEarly = TRUE;
        WARNMS(cinfo, JWRN_JPEG_EOF);
        // An inserted end-of-image marker lets the decoder finish a truncated file.
        src->buffer[0] = 0xFF;
        // FF D9 is offered again on each further call, so a decoder that keeps asking for data
        // gets the marker every time.
        src->buffer[1] = JPEG_EOI;
        got = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = static_cast<std::size_t>(got);
    src->startOfFile = FALSE;
    // FALSE would ask the library to suspend. This source never does, which is why SourceSkip can
    // ignore the result.
    return TRUE;
}

void SourceSkip(j_decompress_ptr cinfo, long count)
{
    auto* src = reinterpret_cast<SJpegStreamSource*>(cinfo->src);
    if (count <= 0)
        return;
    // A skip may run past the buffer: with 300 bytes left and 1000 to skip, 300 are used up, the
    // buffer is refilled and 700 remain. The loop also ends past the end of the file, because
    // SourceFill then supplies 2 bytes each time.
    while (count > static_cast<long>(src->pub.bytes_in_buffer))
    {
        count -= static_cast<long>(src->pub.bytes_in_buffer);
        SourceFill(cinfo);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= static_cast<std::size_t>(count);
}

// The buffer goes with the library's pool and the stream stays open, so there is nothing to
// release when a decode ends.
void SourceTerminate(j_decompress_ptr) {}

// Called as the library absorbs a multi-scan file: once the scan limit is passed, the file ends
// for the library there, and the picture is decoded from the scans it has.
void LimitScans(j_common_ptr cinfo)
{
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    auto* src = reinterpret_cast<SJpegStreamSource*>(d->src);
    // Scans are counted from 1, so with a limit of 20 the cut comes once scan 21 has begun.
    if (d->input_scan_number > src->maxScans && !src->cutShort)
    {
        src->cutShort = TRUE;
        // Dropping the unread bytes makes the library call SourceFill next, which then delivers
        // the end-of-image marker.
        src->pub.bytes_in_buffer = 0;
    }
}

void DestinationInit(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<SJpegStreamDestination*>(cinfo->dest);
    // The image pool lasts for one picture, so the buffer is allocated again whenever a
    // compression starts and must not be used after it has finished.
    dest->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kDestinationBufferSize));
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kDestinationBufferSize;
}

boolean DestinationEmpty(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<SJpegStreamDestination*>(cinfo->dest);
    // The library expects the whole buffer to be written here, whatever free_in_buffer says at
    // that moment.
    if (dest->stream->Write(dest->buffer, static_cast<int>(kDestinationBufferSize)) !=
        static_cast<int>(kDestinationBufferSize))
        ERREXIT(cinfo, JERR_FILE_WRITE);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kDestinationBufferSize;
    return TRUE;
}

void DestinationTerminate(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<SJpegStreamDestination*>(cinfo->dest);
    // Only the used part is written: with 1000 of the 4096 bytes free, that is 3096.
    int filled = static_cast<int>(kDestinationBufferSize - dest->pub.free_in_buffer);
    if (filled > 0 && dest->stream->Write(dest->buffer, filled) != filled)
        ERREXIT(cinfo, JERR_FILE_WRITE);
}

} // namespace

// The library's structures hold pointers to each other, so an object of this type must not be
// moved or copied once one of them has been created. The two flags tell the destructor what to
// destroy. Both directions share err, and with it a single jump target.
struct CJpegLibrary
{
    jpeg_decompress_struct d{};
    jpeg_compress_struct c{};
    SJpegErrorManager err{};
    jpeg_progress_mgr progress{};
    bool haveDecompress = false;
    bool haveCompress = false;
};

// ---- Guarded entries into the library ----
// Each holds the setjmp of one library call, owns nothing with a destructor and changes no local
// after the setjmp; it answers 0 (or -1) when the library raised a fatal error.

namespace {

int GuardedCreateDecompress(CJpegLibrary* lib, CByteStream* stream, long memory)
{
    lib->d.err = jpeg_std_error(&lib->err.pub);
    // The error exit and the setjmp come before the create call, which can itself fail. The
    // library's default error exit would end the process.
    lib->err.pub.error_exit = JpegErrorExit;
    if (setjmp(lib->err.jump))
        return 0;
    jpeg_create_decompress(&lib->d);
    // Set right after creation, so that the destructor also frees the object when the header turns
    // out to be bad.
    lib->haveDecompress = true;
    lib->d.mem->max_memory_to_use = memory;
    lib->progress.progress_monitor = LimitScans;
    lib->d.progress = &lib->progress;
    // Pool memory needs no cleanup when a later step jumps out; it is freed with the decompress
    // object.
    auto* src = static_cast<SJpegStreamSource*>((*lib->d.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&lib->d), JPOOL_PERMANENT, sizeof(SJpegStreamSource)));
    src->buffer = static_cast<JOCTET*>((*lib->d.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&lib->d),
                                                                   JPOOL_PERMANENT, kSourceBufferSize));
    src->stream = stream;
    src->startOfFile = TRUE;
    src->maxScans = kMinScans;
    src->cutShort = FALSE;
    src->endedEarly = FALSE;
    src->pub.init_source = SourceInit;
    src->pub.fill_input_buffer = SourceFill;
    src->pub.skip_input_data = SourceSkip;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = SourceTerminate;
    // The empty buffer makes the library's first read call SourceFill.
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
    lib->d.src = &src->pub;
    // The EXIF block says how the stored pixels stand.
    jpeg_save_markers(&lib->d, JPEG_APP0 + 1, 0xFFFF);
    // With TRUE a file that holds only tables is an error, so a 1 from here means that the
    // picture's size and components are known.
    return jpeg_read_header(&lib->d, TRUE) == JPEG_HEADER_OK ? 1 : 0;
}

int GuardedStartDecompress(CJpegLibrary* lib)
{
    if (setjmp(lib->err.jump))
        return 0;
    return jpeg_start_decompress(&lib->d) ? 1 : 0;
}

int GuardedReadRow(CJpegLibrary* lib, JSAMPROW row)
{
    if (setjmp(lib->err.jump))
        return -1;
    JSAMPROW rows[1] = {row};
    return static_cast<int>(jpeg_read_scanlines(&lib->d, rows, 1));
}

int GuardedFinishDecompress(CJpegLibrary* lib)
{
    if (setjmp(lib->err.jump))
        return 0;
    jpeg_finish_decompress(&lib->d);
    return 1;
}

int GuardedCreateCompress(CJpegLibrary* lib, CByteStream* stream)
{
    lib->c.err = jpeg_std_error(&lib->err.pub);
    lib->err.pub.error_exit = JpegErrorExit;
    if (setjmp(lib->err.jump))
        return 0;
    jpeg_create_compress(&lib->c);
    lib->haveCompress = true;
    lib->c.mem->max_memory_to_use = kLibraryMemory;
    auto* dest = static_cast<SJpegStreamDestination*>((*lib->c.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&lib->c), JPOOL_PERMANENT, sizeof(SJpegStreamDestination)));
    dest->stream = stream;
    dest->buffer = nullptr;
    dest->pub.init_destination = DestinationInit;
    dest->pub.empty_output_buffer = DestinationEmpty;
    dest->pub.term_destination = DestinationTerminate;
    lib->c.dest = &dest->pub;
    return 1;
}

int GuardedStartCompress(CJpegLibrary* lib, int width, int height, int components, J_COLOR_SPACE space, int quality)
{
    if (setjmp(lib->err.jump))
        return 0;
    jpeg_compress_struct& c = lib->c;
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = components;
    c.in_color_space = space;
    // The defaults depend on in_color_space, so it is set before this call. Quality and sampling
    // come after it, because the defaults would overwrite them.
    jpeg_set_defaults(&c);
    // TRUE limits the quantisation values to 255, as baseline JPEG requires.
    jpeg_set_quality(&c, quality, TRUE);
    // num_components counts the file's components, not the input's: BGRX input of 4 bytes also
    // arrives here with 3, and grey has 1 and no chroma to subsample.
    if (c.num_components == 3)
    {
        // 4:2:0 with a JFIF header, whatever the library's defaults.
        c.comp_info[0].h_samp_factor = 2;
        c.comp_info[0].v_samp_factor = 2;
        c.comp_info[1].h_samp_factor = c.comp_info[1].v_samp_factor = 1;
        c.comp_info[2].h_samp_factor = c.comp_info[2].v_samp_factor = 1;
        c.write_JFIF_header = TRUE;
    }
    // TRUE writes all the tables, so each picture is complete even when one codec encodes several.
    jpeg_start_compress(&c, TRUE);
    return 1;
}

int GuardedWriteRow(CJpegLibrary* lib, JSAMPROW row)
{
    if (setjmp(lib->err.jump))
        return 0;
    JSAMPROW rows[1] = {row};
    return static_cast<int>(jpeg_write_scanlines(&lib->c, rows, 1));
}

int GuardedFinishCompress(CJpegLibrary* lib)
{
    if (setjmp(lib->err.jump))
        return 0;
    jpeg_finish_compress(&lib->c);
    return 1;
}

// Throws only after the guarded call has returned, so the exception passes through C++ frames and
// never through the library's. Both 0 and -1 count as failure.
void Check(int result)
{
    if (result <= 0)
        throw EMyFileFormatError();
}

// ---- Decoding ----

// The largest DCT reduction whose output still covers the target in both directions.
int DctScaleFor(int imageW, int imageH, int targetW, int targetH)
{
    // Reduced sizes are rounded up, as the library does. For a 1000 x 750 image and a 300 x 200
    // target, 8 gives 125 x 94 and 4 gives 250 x 188, both too small; 2 gives 500 x 375, so the
    // answer is 2.
    if ((imageW + 7) / 8 >= targetW && (imageH + 7) / 8 >= targetH)
        return 8;
    if ((imageW + 3) / 4 >= targetW && (imageH + 3) / 4 >= targetH)
        return 4;
    if ((imageW + 1) / 2 >= targetW && (imageH + 1) / 2 >= targetH)
        return 2;
    return 1;
}

// Writes decoded rows, in order, into the planes of a CYUV: luma as it comes, chroma at full size
// or averaged over 2 x 2 for 4:2:0. Input pixels are Y, Cb, Cr `step` bytes apart (step 1: Y only).
class CYuvRowWriter
{
public:
    // Keeps a reference, so the picture must outlive the writer. The sums have one entry for each
    // chroma column.
    explicit CYuvRowWriter(CYUV& yuv)
        : m_yuv(yuv), m_sumU(static_cast<std::size_t>(yuv.ChromaWidth()), 0),
          m_sumV(static_cast<std::size_t>(yuv.ChromaWidth()), 0)
    {
    }

    // Rows must come from 0 upwards without gaps: in 4:2:0 two rows share a chroma row, and their
    // sums are kept between the calls.
    void Put(int y, const std::uint8_t* px, int step)
    {
        const int w = m_yuv.width;
        std::uint8_t* yRow = m_yuv.buffer + static_cast<std::ptrdiff_t>(y) * m_yuv.yPitch;
        for (int x = 0; x < w; ++x)
            yRow[x] = px[x * step];
        // Rows with step 1 carry no chroma; for a grey JPEG the planes are filled by FillChroma
        // after the last row.
        if (step == 1 || m_yuv.format == eYuvGrey)
            return;
        if (m_yuv.format == eYuv444)
        {
            std::uint8_t* u = m_yuv.UPlane() + static_cast<std::ptrdiff_t>(y) * m_yuv.uPitch;
            std::uint8_t* v = m_yuv.VPlane() + static_cast<std::ptrdiff_t>(y) * m_yuv.vPitch;
            for (int x = 0; x < w; ++x)
            {
                u[x] = px[x * step + 1];
                v[x] = px[x * step + 2];
            }
            return;
        }
        if ((y & 1) == 0)
        {
            std::fill(m_sumU.begin(), m_sumU.end(), 0);
            std::fill(m_sumV.begin(), m_sumV.end(), 0);
            m_rows = 0;
        }
        for (int x = 0; x < w; ++x)
        {
            // Columns 2 and 3 both add to entry 1, and so do the same columns of the second row of
            // the pair.
            m_sumU[x >> 1] += px[x * step + 1];
            m_sumV[x >> 1] += px[x * step + 2];
        }
        ++m_rows;
        // The last row of an odd height has no partner: at height 5, row 4 produces chroma row 2
        // alone, with m_rows at 1.
        if ((y & 1) == 1 || y == m_yuv.height - 1)
            EmitChroma(y >> 1);
    }

private:
    void EmitChroma(int cy)
    {
        const int w = m_yuv.width;
        std::uint8_t* u = m_yuv.UPlane() + static_cast<std::ptrdiff_t>(cy) * m_yuv.uPitch;
        std::uint8_t* v = m_yuv.VPlane() + static_cast<std::ptrdiff_t>(cy) * m_yuv.vPitch;
        for (int cx = 0; cx < m_yuv.ChromaWidth(); ++cx)
        {
            // Counts the samples really summed. At width 5 the last entry, cx = 2, has only column
            // 4, so two rows give a count of 2 and not 4. Adding half the count rounds to nearest:
            // a sum of 403 over 4 gives 101.
            int count = m_rows * (2 * cx + 1 < w ? 2 : 1);
            u[cx] = static_cast<std::uint8_t>((m_sumU[cx] + count / 2) / count);
            v[cx] = static_cast<std::uint8_t>((m_sumV[cx] + count / 2) / count);
        }
    }

    CYUV& m_yuv;
    std::vector<int> m_sumU;
    std::vector<int> m_sumV;
    int m_rows = 0;
};

// Needed for 32-bit pictures only: 24-bit ones ask for JCS_EXT_BGR, and the library then widens
// grey by itself.
void GreyRowToRgb(std::uint8_t* out, const std::uint8_t* grey, int width)
{
    for (int x = 0; x < width; ++x)
    {
        out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = grey[x];
        out[4 * x + 3] = 0;
    }
}

} // namespace

// ---- CJpegCodec ----

CJpegCodec::CJpegCodec() : m_library(std::make_unique<CJpegLibrary>()) {}

CJpegCodec::~CJpegCodec()
{
    // Destroying an object frees its pools, and with them the source or destination structure and
    // its buffer.
    if (m_library->haveDecompress)
        jpeg_destroy_decompress(&m_library->d);
    if (m_library->haveCompress)
        jpeg_destroy_compress(&m_library->c);
}

bool CJpegCodec::EndedEarly() const
{
    // A codec that is not open for reading answers false, and so does a picture that was cut only
    // by the scan limit.
    const auto* src = m_library->haveDecompress ? reinterpret_cast<const SJpegStreamSource*>(m_library->d.src) : nullptr;
    return src && src->endedEarly;
}

int CJpegCodec::Open(const char* path, int write, CByteStream* given)
{
    try
    {
        // A codec takes one successful or half-finished opening: once a library object exists, a
        // further call answers 0.
        if (m_library->haveDecompress || m_library->haveCompress || !AttachStream(path, write, given))
            return 0;
        if (write)
        {
            // Read refuses a codec with decoding at 0, and the encoding methods refuse one where
            // it is set.
            decoding = 0;
            return GuardedCreateCompress(m_library.get(), stream);
        }
        // The file's bytes pay for the pixels it may claim and for the library's whole-image buffers
        // (the coefficients of progressive and multi-scan files): beyond them the library fails
        // instead of allocating.
        const std::int64_t dataBytes = stream->GetSize() - stream->Tell();
        // dataBytes is counted from the stream's current position, so a picture that starts
        // further into the stream is measured by the bytes that follow.
        const std::int64_t memory = std::min<std::int64_t>(kLibraryMemory, MaxLibraryBytesForData(dataBytes));
        if (!GuardedCreateDecompress(m_library.get(), stream, static_cast<long>(memory)))
            return 0;
        const jpeg_decompress_struct& d = m_library->d;
        // The header's sizes are unsigned; they are checked before they are cast to signed values
        // and used for any allocation here.
        if (d.image_width == 0 || d.image_height == 0 || !IsAcceptedImageSize(d.image_width, d.image_height))
            return Report("JPEG size out of range");
        if (!IsImageSizeBackedByData(d.image_width, d.image_height, dataBytes))
            return Report(kClaimExceedsData);
        const std::int64_t pixels = std::int64_t{d.image_width} * d.image_height;
        reinterpret_cast<SJpegStreamSource*>(d.src)->maxScans = MaxJpegScans(pixels);
        m_storedWidth = static_cast<std::int32_t>(d.image_width);
        m_storedHeight = static_cast<std::int32_t>(d.image_height);
        // 1 is the EXIF value for an upright picture and stays when no Exif block is found.
        orientation = 1;
        // APP1 segments also carry other data, such as XMP, so the signature is compared as well.
        // The length test comes first to keep the comparison inside the segment, and the first
        // match ends the search.
        for (jpeg_saved_marker_ptr m = d.marker_list; m; m = m->next)
            if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0)
            {
                orientation = ReadExifOrientation(m->data, m->data_length);
                break;
            }
        m_turn = SPictureTurn::FromExifOrientation(orientation);
        // Callers see the upright size: a stored 4000 x 3000 picture with orientation 6 reports
        // 3000 x 4000, while the stored size is kept for the decoder.
        width = m_turn.swap ? m_storedHeight : m_storedWidth;
        height = m_turn.swap ? m_storedWidth : m_storedHeight;
        bpp = d.num_components * 8;
        // Describes what Read can offer and not the file's own sampling: a 4:2:0 colour JPEG also
        // reports eYuv444.
        format = bpp <= 8 ? eYuvGrey : eYuv444;
        return 1;
    }
    catch (...)
    {
        return 0;
    }
}

int CJpegCodec::FitSize(int* w, int* h) const
{
    return FitSizeShrink(width, height, w, h);
}

int CJpegCodec::Read(CImageBase* image)
{
    // Upright pictures need no detour, and pictures that are missing or empty are left for
    // ReadStored to refuse.
    if (m_turn.IsNone() || !image || image->width <= 0 || image->height <= 0)
        return ReadStored(image);
    // Decoded as stored into a picture of the same kind, then turned into the caller's.
    const int w = m_turn.swap ? image->height : image->width;
    // For a quarter turn the sides are exchanged: a 300 x 400 target is decoded as 400 x 300 and
    // then turned.
    const int h = m_turn.swap ? image->width : image->height;
    std::unique_ptr<CImageBase> stored;
    if (image->kind == eImageYuv)
    {
        const auto* yuv = dynamic_cast<const CYUV*>(image);
        if (!yuv)
            return 0;
        auto made = std::make_unique<CYUV>(w, h, yuv->format);
        if (!made->buffer)
            return 0;
        stored = std::move(made);
    }
    else
    {
        auto made = std::make_unique<CRasterImage>(w, h, image->bpp);
        if (!made->pixels)
            return 0;
        stored = std::move(made);
    }
    return ReadStored(stored.get()) && TurnPicture(image, stored.get(), m_turn) ? 1 : 0;
}

int CJpegCodec::ReadStored(CImageBase* image)
{
    problem = nullptr;
    if (!image || !decoding || !m_library->haveDecompress || image->width <= 0 || image->height <= 0)
        return 0;
    try
    {
        CJpegLibrary* lib = m_library.get();
        jpeg_decompress_struct& d = lib->d;
        const bool rgb = image->kind == eImageRaster || image->kind == eImageSurface;
        CYUV* yuv = image->kind == eImageYuv ? dynamic_cast<CYUV*>(image) : nullptr;
        // Unsuitable pictures are refused before the library starts, so the same codec can still
        // be read into another picture.
        if (rgb && image->bpp != 24 && image->bpp != 32)
            return 0;
        if (!rgb && !(yuv && (yuv->format == eYuvGrey || yuv->format == eYuv420 || yuv->format == eYuv444)))
            return 0;
        if (yuv)
            yuv->videoRange = false; // JFIF samples

        // The library writes 24-bit rows of the decoded size straight in; rows it decodes at
        // another size are scaled, which works on 32-bit pixels: such 24-bit pictures are decoded
        // into a 32-bit one and converted at the end.
        const int scale = DctScaleFor(m_storedWidth, m_storedHeight, image->width, image->height);
        // Rounds up as the library does: 1000 stored columns at scale 8 give 1007 / 8 = 125.
        const bool decodedFits = (m_storedWidth + scale - 1) / scale == image->width &&
                                 (m_storedHeight + scale - 1) / scale == image->height;
        std::unique_ptr<CRasterImage> wide;
        CImageBase* target = image;
        if (rgb && image->bpp == 24 && !decodedFits)
        {
            wide = std::make_unique<CRasterImage>(image->width, image->height, 32);
            if (!wide->pixels)
                return 0;
            target = wide.get();
        }
        const int w = target->width;
        const int h = target->height;
        const bool greyImage = d.num_components == 1;

        d.scale_num = 1;
        // The scale and the colour space must be set before the start call, which derives the
        // output size and the components from them.
        d.scale_denom = static_cast<unsigned>(scale);
        const int targetBytes = rgb ? target->bpp / 8 : 0;
        // The 24-bit case is tested before grey, because the library can write grey as BGR
        // straight into the picture. A grey JPEG for a 32-bit picture is decoded as grey and
        // widened here.
        if (targetBytes == 3)
            d.out_color_space = JCS_EXT_BGR;
        else if (greyImage || (yuv && yuv->format == eYuvGrey))
            d.out_color_space = JCS_GRAYSCALE;
        else if (rgb)
            d.out_color_space = JCS_EXT_BGRX;
        else
            d.out_color_space = JCS_YCbCr;
        // For a multi-scan file this call takes in all the scans, and LimitScans runs during it.
        // The output fields are read only afterwards.
        Check(GuardedStartDecompress(lib));
        const int dw = static_cast<int>(d.output_width);
        const int dh = static_cast<int>(d.output_height);
        // Bytes per decoded pixel: 1 for grey, 3 for BGR or Y, Cb, Cr, and 4 for BGRX.
        const int step = d.output_components;

        CPixelLock lock(target);
        if (!lock.bits)
            return 0;
        std::vector<std::uint8_t> decoded(static_cast<std::size_t>(dw) * step);
        auto readRow = [&](std::uint8_t* row) {
            if (GuardedReadRow(lib, row) != 1)
                throw EMyFileFormatError();
        };

        if (dw == w && dh == h)
        {
            std::unique_ptr<CYuvRowWriter> writer = yuv ? std::make_unique<CYuvRowWriter>(*yuv) : nullptr;
            for (int y = 0; y < h; ++y)
            {
                std::uint8_t* out = lock.bits + static_cast<std::ptrdiff_t>(y) * target->pitch;
                if (writer)
                {
                    readRow(decoded.data());
                    writer->Put(y, decoded.data(), step);
                }
                else if (step == targetBytes)
                    readRow(out);
                else
                {
                    readRow(decoded.data());
                    GreyRowToRgb(out, decoded.data(), w);
                }
            }
        }
        else
        {
            // The decoder is a row source for the area scaler, which works on 4-byte units:
            // B, G, R, X for pictures and Y, Cb, Cr, 0 for planar YUV.
            std::vector<std::uint8_t> unitRow(static_cast<std::size_t>(dw) * 4, 0);
            int decodedRows = 0;
            auto rowAt = [&](int i) -> const std::uint8_t* {
                // The decoder cannot go back and unitRow holds only the latest row, so the scaler
                // has to ask for rows in rising order. After row 3 decodedRows is 4; a request for
                // row 6 reads rows 4, 5 and 6, and a repeated request for 6 reads nothing.
                while (decodedRows <= i)
                {
                    if (step == 4)
                        readRow(unitRow.data());
                    else
                    {
                        readRow(decoded.data());
                        for (int x = 0; x < dw; ++x)
                        {
                            const std::uint8_t* s = decoded.data() + static_cast<std::ptrdiff_t>(x) * step;
                            std::uint8_t* u = unitRow.data() + 4 * x;
                            if (step == 1 && rgb)
                                u[0] = u[1] = u[2] = s[0];
                            else if (step == 1)
                            {
                                u[0] = s[0];
                                // 128 is neutral chroma, so a grey JPEG stays without colour in a
                                // planar picture.
                                u[1] = u[2] = 128;
                            }
                            else
                            {
                                u[0] = s[0];
                                u[1] = s[1];
                                u[2] = s[2];
                            }
                        }
                    }
                    ++decodedRows;
                }
                return unitRow.data();
            };
            const int level = CCpuInfo().level;
            if (rgb)
                ScaleAreaLinear32(dw, dh, rowAt, lock.bits, target->pitch, w, h, level);
            else
            {
                // The scaler writes 4-byte units, which do not fit separate planes, so the whole
                // result is held first: 1920 x 1080 takes 8,294,400 bytes.
                std::vector<std::uint8_t> scaled(static_cast<std::size_t>(w) * h * 4);
                ScaleAreaLinear32(dw, dh, rowAt, scaled.data(), static_cast<std::ptrdiff_t>(w) * 4, w, h, level);
                CYuvRowWriter writer(*yuv);
                for (int y = 0; y < h; ++y)
                    writer.Put(y, scaled.data() + static_cast<std::ptrdiff_t>(y) * w * 4, 4);
            }
            // The scaler may not have asked for the last rows, and finishing with unread rows is a
            // fatal error in the library.
            while (static_cast<int>(d.output_scanline) < dh)
                readRow(decoded.data());
        }
        // The direct path leaves the chroma planes of a grey JPEG unwritten, so they get their
        // values here.
        if (yuv && greyImage)
            yuv->FillChroma();
        Check(GuardedFinishDecompress(lib));
        // Report is called for its record only: its result is ignored and the read still succeeds.
        if (reinterpret_cast<SJpegStreamSource*>(d.src)->cutShort)
            Report("JPEG file has too many scans: the picture is decoded from the first ones");

        if (wide)
        {
            // The lock on the 32-bit picture is given back before ConvertPixels uses that picture
            // as its source.
            lock.Release();
            return ConvertPixels(image, wide.get());
        }
        return 1;
    }
    catch (...)
    {
        return 0;
    }
}

std::unique_ptr<CImageBase> CJpegCodec::DecodeToNewImage(int w0, int h0, int bitsPerPixel, int yuvMode, int keepAspect)
{
    if (!m_library->haveDecompress || w0 <= 0 || h0 <= 0)
        return nullptr;
    int w = w0, h = h0;
    FitSize(&w, &h);
    int nw = w0, nh = h0;
    // Without keepAspect the new picture is exactly w0 x h0, and the file is stretched to it.
    if (keepAspect && (w != w0 || h != h0))
    {
        RECT fitted{};
        FitRectShrink(w, h, w0, h0, &fitted);
        nw = fitted.right - fitted.left;
        nh = fitted.bottom - fitted.top;
    }
    std::unique_ptr<CImageBase> image;
    // A grey JPEG has the format eYuvGrey, so it comes back as a raster picture even when yuvMode
    // is set.
    if (yuvMode != 0 && format == eYuv444)
    {
        auto yuv = std::make_unique<CYUV>(nw, nh, eYuv444);
        if (!yuv->buffer)
            return nullptr;
        image = std::move(yuv);
    }
    else
    {
        auto raster = std::make_unique<CRasterImage>(nw, nh, bitsPerPixel);
        if (!raster->pixels)
            return nullptr;
        image = std::move(raster);
    }
    if (!Read(image.get()))
        return nullptr;
    return image;
}

// ---- Encoding ----

int CJpegCodec::Encode(CImageBase* image, int quality)
{
    if (!image || decoding || !m_library->haveCompress || image->width <= 0 || image->height <= 0)
        return 0;
    try
    {
        CJpegLibrary* lib = m_library.get();
        // The stream may already hold data, so the result is the distance from this position and
        // not the final position.
        const std::int64_t start = stream->Tell();
        const int w = image->width;
        const int h = image->height;
        CYUV* yuv = image->kind == eImageYuv ? dynamic_cast<CYUV*>(image) : nullptr;
        const bool yuy2 = image->kind == eImageYuy2Surface || image->kind == eImageYuy2Overlay;
        const bool rgb = image->kind == eImageRaster || image->kind == eImageSurface;

        int components = 3;
        J_COLOR_SPACE space = JCS_YCbCr;
        if (yuv)
        {
            if (yuv->format != eYuvGrey && yuv->format != eYuv420 && yuv->format != eYuv444)
                return 0;
        }
        else if (rgb)
        {
            // 16 bits give 2 components, which no case below accepts.
            components = image->bpp / 8;
            if (components == 1)
                space = JCS_GRAYSCALE;
            else if (components == 3)
                space = JCS_EXT_BGR;
            else if (components == 4)
                space = JCS_EXT_BGRX;
            else
                return 0;
        }
        else if (!yuy2)
            return 0;

        CPixelLock lock(image);
        if (!lock.bits)
            return 0;
        // The picture is locked first, so one that cannot be locked leaves the compressor
        // unstarted.
        Check(GuardedStartCompress(lib, w, h, components, space, std::clamp(quality, 0, 100)));
        // Holds Y, Cb, Cr rows built from planar or YUY2 pictures; RGB rows go to the library
        // straight from the picture's memory.
        std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 3);
        for (int y = 0; y < h; ++y)
        {
            std::uint8_t* in = lock.bits + static_cast<std::ptrdiff_t>(y) * image->pitch;
            if (yuv)
            {
                // The picture's Y, U and V are the JPEG's Y, Cb and Cr; subsampled chroma is widened
                // by repeating each sample.
                const std::uint8_t* ys = yuv->buffer + static_cast<std::ptrdiff_t>(y) * yuv->yPitch;
                // With halved chroma, rows 6 and 7 both read chroma row 3, and columns 6 and 7
                // both read its sample 3.
                const int cy = yuv->format == eYuv444 ? y : y >> 1;
                const int cshift = yuv->format == eYuv444 ? 0 : 1;
                const std::uint8_t* us = yuv->UPlane() + static_cast<std::ptrdiff_t>(cy) * yuv->uPitch;
                const std::uint8_t* vs = yuv->VPlane() + static_cast<std::ptrdiff_t>(cy) * yuv->vPitch;
                for (int x = 0; x < w; ++x)
                {
                    row[3 * x] = ys[x];
                    row[3 * x + 1] = us[x >> cshift];
                    row[3 * x + 2] = vs[x >> cshift];
                }
                in = row.data();
            }
            else if (yuy2)
            {
                // Y0 U Y1 V for each pair of pixels.
                for (int x = 0; x < w; ++x)
                {
                    // Pixel 5 belongs to the pair at byte 8: its Y is byte 10, and U and V are
                    // bytes 9 and 11, shared with pixel 4.
                    const std::uint8_t* pair = in + (x >> 1) * 4;
                    row[3 * x] = pair[(x & 1) * 2];
                    row[3 * x + 1] = pair[1];
                    row[3 * x + 2] = pair[3];
                }
                in = row.data();
            }
            Check(GuardedWriteRow(lib, in));
        }
        // Finishing writes the last, partly filled buffer through DestinationTerminate, so the
        // stream's position is taken only after it.
        Check(GuardedFinishCompress(lib));
        return static_cast<int>(stream->Tell() - start);
    }
    catch (...)
    {
        return 0;
    }
}

int CJpegCodec::EncodeRgbRows(int w, int h, IJpegRowSource& rows, int quality)
{
    if (decoding || !m_library->haveCompress || w <= 0 || h <= 0)
        return 0;
    try
    {
        CJpegLibrary* lib = m_library.get();
        const std::int64_t start = stream->Tell();
        Check(GuardedStartCompress(lib, w, h, 3, JCS_RGB, std::clamp(quality, 0, 100)));
        for (int y = 0; y < h; ++y)
        {
            // Rows are asked for once each from the top down, and a row is used only until the
            // next request, so the source may reuse one buffer.
            const std::uint8_t* row = rows.Row(y);
            // A null row gives up the picture; bytes already written stay in the stream.
            if (!row)
                return 0;
            // The library's row type is not const, but the compressor only reads the row.
            Check(GuardedWriteRow(lib, const_cast<std::uint8_t*>(row)));
        }
        Check(GuardedFinishCompress(lib));
        return static_cast<int>(stream->Tell() - start);
    }
    catch (...)
    {
        return 0;
    }
}

// ---- Free functions ----

std::unique_ptr<CImageBase> LoadJpegImage(const char* path, int bitsPerPixel, CByteStream* stream)
{
    CJpegCodec codec;
    if (!codec.Open(path, 0, stream))
        return nullptr;
    // These are the upright sizes, so a turned photo gets a picture of the right shape without a
    // step of its own.
    auto image = std::make_unique<CRasterImage>(codec.width, codec.height, bitsPerPixel);
    if (!image->pixels || !codec.Read(image.get()))
        return nullptr;
    return image;
}

std::unique_ptr<CImageBase> LoadJpegScaled(const char* path, int width, int height, int bitsPerPixel, int yuvMode,
                                           int keepAspect, CByteStream* stream)
{
    CJpegCodec codec;
    if (!codec.Open(path, 0, stream))
        return nullptr;
    // One negative side is enough for both to take the file's size. A 0 is not negative and makes
    // DecodeToNewImage answer null.
    if (width < 0 || height < 0)
    {
        width = codec.width;
        height = codec.height;
    }
    return codec.DecodeToNewImage(width, height, bitsPerPixel, yuvMode, keepAspect);
}

int LoadJpegInto(const char* path, CImageBase* image, CByteStream* stream, int aspectX, int aspectY, int marginColor,
                 int enlarge)
{
    if (!image)
        return 0;
    CJpegCodec codec;
    if (!codec.Open(path, 0, stream))
        return 0;
    int w = image->width, h = image->height;
    codec.FitSize(&w, &h);
    // The margins are painted at this point; Read then scales and turns the picture into the
    // placed rectangle, or into the whole image when there is no view.
    std::unique_ptr<CImageView> view = PlaceForAspect(image, w, h, aspectX, aspectY, marginColor, enlarge);
    return codec.Read(view ? static_cast<CImageBase*>(view.get()) : image);
}

int MaxJpegScans(std::int64_t pixels)
{
    // Every scan of a multi-scan file passes over the whole image, so a file of many tiny scans could
    // take minutes: the scans pass over at most this many pixels in all, and at least kMinScans are
    // always allowed (real files have about ten).
    constexpr std::int64_t kMaxScanPixels = 100 * kFreePixels;
    // Half the pixels allow twice the scans, between the two limits. The inner maximum avoids a
    // division by zero, and INT_MAX keeps the cast to int in range.
    return static_cast<int>(std::clamp<std::int64_t>(kMaxScanPixels / std::max<std::int64_t>(pixels, 1), kMinScans, INT_MAX));
}

// Walks the file's segments without the library. 0 means that the file did not open or lacks the
// JPEG start marker; 1 also stands for a file in which no orientation was found.
int ReadJpegOrientation(const char* path)
{
    constexpr int kFirstPart = 4096;
    constexpr int kMaxSegments = 16;
    CFileStream file(path, 0);
    if (file.GetHandle() <= 0)
        return 0;
    unsigned char head[4];
    if (file.Read(head, 2) != 2 || head[0] != 0xFF || head[1] != 0xD8)
        return 0;
    for (int segment = 0; segment < kMaxSegments; ++segment)
    {
        if (file.Read(head, 4) != 4 || head[0] != 0xFF)
            return 1;
        const int marker = head[1];
        // The length is big-endian and counts its own two bytes: 00 10 is 16, which leaves 14
        // bytes of data. A value below 2 is therefore invalid.
        const int length = head[2] << 8 | head[3];
        // The search ends where the compressed data starts (DA) or the image ends (D9).
        if (marker == 0xDA || marker == 0xD9 || length < 2)
            return 1;
        const int data = length - 2;
        if (marker != 0xE1)
        {
            // The four header bytes are already read, so skipping the data lands on the next
            // marker.
            file.Seek(data, 1);
            continue;
        }
        // IFD 0 stands near the start of the block, before the thumbnail that makes most of it.
        std::vector<unsigned char> block(static_cast<std::size_t>(std::min(data, kFirstPart)));
        if (file.Read(block.data(), static_cast<int>(block.size())) != static_cast<int>(block.size()))
            return 1;
        if (block.size() < 6 || std::memcmp(block.data(), "Exif\0\0", 6) != 0)
        {
            // Only the unread rest is skipped: of 10000 data bytes, 4096 are read and 5904 remain.
            file.Seek(data - static_cast<int>(block.size()), 1);
            continue;
        }
        int value = ReadExifOrientationFrom(block.data(), static_cast<unsigned long>(block.size()));
        // The rest of a large block is read only when the first part gave no value. It is
        // appended, so offsets counted from the start of the block still hold.
        if (value == 0 && data > kFirstPart)
        {
            const std::size_t had = block.size();
            block.resize(static_cast<std::size_t>(data));
            const int rest = data - static_cast<int>(had);
            if (file.Read(block.data() + had, rest) == rest)
                value = ReadExifOrientationFrom(block.data(), static_cast<unsigned long>(block.size()));
        }
        return value ? value : 1;
    }
    // No orientation in the first kMaxSegments segments counts as upright, which bounds the reads
    // on a file of many segments.
    return 1;
}

int SaveJpeg(CImageBase* image, const char* path, int quality, CByteStream* stream)
{
    if (!image)
        return 0;
    CJpegCodec codec;
    if (!codec.Open(path, 1, stream))
        return 0;
    // Encode answers the number of bytes written; callers of this function get only 1 or 0.
    return codec.Encode(image, quality) > 0 ? 1 : 0;
}

std::unique_ptr<CImageBase> LoadJpegImage(const CWidePath& path, int bitsPerPixel, CByteStream* stream)
{
    return LoadJpegImage(path.Utf8(), bitsPerPixel, stream);
}

std::unique_ptr<CImageBase> LoadJpegScaled(const CWidePath& path, int width, int height, int bitsPerPixel, int yuvMode,
                                           int keepAspect, CByteStream* stream)
{
    return LoadJpegScaled(path.Utf8(), width, height, bitsPerPixel, yuvMode, keepAspect, stream);
}

int LoadJpegInto(const CWidePath& path, CImageBase* image, CByteStream* stream, int aspectX, int aspectY,
                 int marginColor, int enlarge)
{
    return LoadJpegInto(path.Utf8(), image, stream, aspectX, aspectY, marginColor, enlarge);
}

int SaveJpeg(CImageBase* image, const CWidePath& path, int quality, CByteStream* stream)
{
    return SaveJpeg(image, path.Utf8(), quality, stream);
}

int GetJpegSize(CImageBase* image, int quality)
{
    if (!image)
        return 0;
    // The picture is fully encoded into memory and then dropped, so asking for the size costs a
    // whole encoding. The stream is declared before the codec and so outlives it.
    CMemoryStream memory(nullptr, 40960);
    CJpegCodec codec;
    if (!codec.Open(nullptr, 1, &memory) || codec.Encode(image, quality) <= 0)
        return 0;
    // The bytes written, not the block's capacity.
    return memory.GetBuffer(nullptr);
}
