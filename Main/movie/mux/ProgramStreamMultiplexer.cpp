#include "Main/movie/mux/ProgramStreamMultiplexer.h"

#include "Main/core/io/BufferedFileWriter.h"
#include "Main/media/audio/MpegAudioTables.h"
#include "Main/movie/common/ElementaryStreamBuffer.h"
#include "Main/movie/video/MpegEncoderSettings.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr std::uint8_t kVideoId = 0xE0, kAudioId = 0xC0, kPaddingId = 0xBE;
// A full queue makes the multiplexer write at most this many sectors looking for room.
constexpr int kRoomSectors = 1 << 20;
// The headers before a picture's start code take at most this many bytes (a sequence header with
// both matrices, its extensions and a group header, with room for user data).
constexpr int kHeaderReach = 1024;

} // namespace

SMuxParams MakeMuxParams(const MpegEncoderSettings& s)
{
    SMuxParams p;
    p.kind = s.kind;
    p.sector = s.mux[3];
    p.mpeg2Layout = s.mux[11] != 0;
    p.videoBufferKiB = s.mux[6];
    p.audioBufferKiB = s.mux[5];
    p.padding = s.mux[15] == 0;
    p.startDelaySectors = s.mux[0];
    // The video coder counts on its buffer holding a given amount before the first picture is
    // taken out (7/8 of it under rate control, all of it at a fixed quantiser, where it fills at the
    // ceiling): the first decoding waits for that, or hard content arrives late all the way through.
    const double vbvBits = s.vbvSize * 16384.0;
    const double fillMs = s.rateControlled ? 1000 * vbvBits * 7 / 8 / std::max(1.0, s.bitRate)
                                           : 1000 * vbvBits / std::max(1.0, s.maxBitRate);
    p.decoderDelayMs = std::max(s.mux[1], static_cast<int>(std::ceil(fillMs)) + 20);
    p.iPicturesOnlyStamped = s.kind == eMpegPresetDvd;
    p.iPictureStartsPacket = s.kind >= eMpegPresetMpeg2;
    p.stdFieldEveryPacket = s.kind == eMpegPresetVcd;
    p.compactVideoHeaders = s.kind == eMpegPresetVcd;
    p.vcdAudioTail = s.kind == eMpegPresetVcd;
    p.navigationPacks = s.mux[13] != 0;
    // A fixed quantiser makes a variable rate up to the kind's ceiling, which the mux rate must carry.
    p.videoBitRate = s.rateControlled ? s.bitRate : s.maxBitRate;
    p.audioKbps = MpegAudioTables::kBitRates[0][1][std::clamp(s.audio[4], 0, 15)];
    return p;
}

int CProgramStreamMultiplexer::SStream::QueuedBytes() const
{
    int sum = 0;
    for (const SUnit& u : queue)
        sum += u.bytes;
    return sum;
}

CProgramStreamMultiplexer::CProgramStreamMultiplexer(const SMuxParams& params, CBinaryOutput* output,
                                                     CElementaryStreamBuffer* video, CElementaryStreamBuffer* audio)
    : m_params(params)
    , m_output(output)
{
    m_video.buffer = video;
    m_audio.buffer = audio;
    m_video.bufferBytes = params.videoBufferKiB * 1024;
    m_audio.bufferBytes = params.audioBufferKiB * 1024;
    m_videoPayload = params.sector - (params.mpeg2Layout ? 36 : 30);
    m_audioPayload = params.vcdAudioTail ? m_videoPayload - 15 : m_videoPayload + 5;
    m_sector.reserve(static_cast<size_t>(params.sector));
}

long long CProgramStreamMultiplexer::Quantise(double ticks) const
{
    const long long base = static_cast<long long>(std::floor(ticks / 300));
    const long long extension = m_params.mpeg2Layout ? static_cast<long long>(std::floor(ticks)) % 300 : 0;
    return base * 300 + extension;
}

int CProgramStreamMultiplexer::QueueVideoUnit(int bytes, int type, double decodeTime27, double presentTime27)
{
    if (!MakeRoom(m_video))
    {
        int taken = 0;
        for (int left = bytes; left > 0 && m_video.buffer->Available() > 0; left -= taken)
            m_video.buffer->Take(left, &taken);
        return 0;
    }
    SUnit u;
    u.bytes = bytes;
    u.type = type;
    u.dts = std::llround(decodeTime27);
    u.pts = std::llround(presentTime27);
    u.lead = PictureCodeOffset(bytes);
    m_video.queue.push_back(u);
    return 1;
}

int CProgramStreamMultiplexer::PictureCodeOffset(int bytes) const
{
    const CElementaryStreamBuffer& b = *m_video.buffer;
    const int first = b.Available() - bytes;
    if (first < 0)
        return 0;
    const int last = std::min(bytes - 4, kHeaderReach);
    for (int i = 0; i <= last; ++i)
        if (b.ByteAt(first + i) == 0 && b.ByteAt(first + i + 1) == 0 && b.ByteAt(first + i + 2) == 1 &&
            b.ByteAt(first + i + 3) == 0)
            return i;
    return 0;
}

int CProgramStreamMultiplexer::QueueAudioUnit(int bytes, double presentTime27)
{
    if (!MakeRoom(m_audio))
    {
        int taken = 0;
        for (int left = bytes; left > 0 && m_audio.buffer->Available() > 0; left -= taken)
            m_audio.buffer->Take(left, &taken);
        return 0;
    }
    SUnit u;
    u.bytes = bytes;
    u.dts = u.pts = static_cast<long long>(presentTime27);
    m_audio.queue.push_back(u);
    return 1;
}

bool CProgramStreamMultiplexer::MakeRoom(SStream& stream)
{
    for (int i = 0; stream.queue.size() >= kQueueLimit; ++i)
    {
        if (m_failed || m_ended || i >= kRoomSectors)
            return false;
        if (!m_started && !Start())
            return false;
        if (!m_video.hasCurrent && !m_video.queue.empty())
            TakeNext(m_video);
        if (!m_audio.hasCurrent && !m_audio.queue.empty())
            TakeNext(m_audio);
        if (!WriteSector())
            return false;
    }
    return true;
}

void CProgramStreamMultiplexer::TakeNext(SStream& stream)
{
    SUnit u = stream.queue.front();
    stream.queue.pop_front();
    // The times are stored unshifted until the unit becomes current.
    u.dts = Quantise(static_cast<double>(u.dts) + static_cast<double>(stream.offset));
    u.pts = Quantise(static_cast<double>(u.pts) + static_cast<double>(stream.offset));
    u.begun = u.unstamped;
    stream.current = u;
    stream.hasCurrent = true;
}

bool CProgramStreamMultiplexer::Start()
{
    if (m_video.queue.empty() || m_audio.queue.empty())
        return false;
    const double videoRate = std::trunc(m_params.videoBitRate / 8);
    const double audioRate = m_params.audioKbps * 125.0;
    const int sector = m_params.sector;
    if (m_params.kind == eMpegPresetDvd)
    {
        // DVD players read at 10.08 Mbit/s whatever the content; the SCR steps follow that rate.
        m_muxRate = 25200;
    }
    else if (m_params.kind == eMpegPresetVcd)
    {
        // A VCD is read at 75 raw sectors of 2352 bytes a second; pacing it at the 74 sectors a
        // second its content needs would overflow the player's buffers.
        m_muxRate = 3528;
    }
    else
    {
        // Whole sectors a second that carry each stream in packets of its own payload, with room
        // for the short packets that end pictures (and, at a variable rate, for the stamps and
        // stuffing of a run of pictures at the ceiling): at a bare mux rate the stream falls
        // behind its clock a little more every second.
        const double slack = m_params.padding ? 1.02 : 1.03;
        const double needed = (videoRate / m_videoPayload + audioRate / m_audioPayload) * slack;
        double sectors = std::ceil(needed) + 1;
        // A Super Video CD is read at twice the Video CD's 75 raw sectors a second.
        if (m_params.kind == eMpegPresetSvcd)
            sectors = std::min(sectors, 150.0);
        m_muxRate = static_cast<int>(std::ceil(sectors * sector / 50));
    }
    // The SCR steps by the sector time at the mux rate; a VCD sector is read as 2352 raw bytes.
    m_ticksPerSector = (m_params.kind == eMpegPresetVcd ? 2352 : sector) * 27000000.0 / (m_muxRate * 50.0);
    m_scr = m_params.startDelaySectors * m_ticksPerSector;
    // On the 90 kHz grid, so that stamps a whole number of fields apart stay so.
    const long long offset =
        (static_cast<long long>(m_params.decoderDelayMs) * 27000 + static_cast<long long>(m_scr) + 299) / 300 * 300;
    m_video.offset = m_audio.offset = offset;
    TakeNext(m_video);
    TakeNext(m_audio);
    m_sectorCount = 0;
    m_firstPack = m_params.kind == eMpegPresetVcd ? 2 : 1;
    m_started = true;
    return true;
}

int CProgramStreamMultiplexer::Run()
{
    if (m_failed || m_ended)
        return 0;
    if (!m_started && !Start())
        return 1;
    int result = 1;
    for (;;)
    {
        if (!m_video.hasCurrent && !m_video.queue.empty())
            TakeNext(m_video);
        if (!m_audio.hasCurrent && !m_audio.queue.empty())
            TakeNext(m_audio);
        if (m_video.QueuedBytes() <= m_videoPayload || m_audio.QueuedBytes() <= m_audioPayload)
            break;
        result = WriteSector();
        if (!result)
            break;
    }
    return result;
}

void CProgramStreamMultiplexer::QueueVideoTail()
{
    const long long carried = m_video.QueuedBytes() + (m_video.hasCurrent ? m_video.current.bytes : 0);
    const int tail = static_cast<int>(m_video.buffer->Available() - carried);
    if (tail <= 0)
        return;
    if (!m_video.queue.empty())
        m_video.queue.back().bytes += tail;
    else if (m_video.hasCurrent)
        m_video.current.bytes += tail;
    else
    {
        SUnit u;
        u.bytes = tail;
        u.unstamped = true;
        u.dts = u.pts = m_video.current.dts - m_video.offset;
        m_video.queue.push_back(u);
    }
}

int CProgramStreamMultiplexer::Finish()
{
    if (!m_started && !Start())
    {
        m_output->Close();
        return -1;
    }
    // The video coder ends its stream after the last picture's unit (sequence_end_code).
    QueueVideoTail();
    while (!m_failed && !m_ended)
    {
        for (SStream* s : {&m_video, &m_audio})
            if (!s->hasCurrent && !s->queue.empty())
                TakeNext(*s);
        const bool data = (m_video.hasCurrent && m_video.current.bytes > 0) ||
                          (m_audio.hasCurrent && m_audio.current.bytes > 0);
        if (!data)
            break;
        const int result = WriteSector();
        for (SStream* s : {&m_video, &m_audio})
            if (s->buffer->Available() == 0)
            {
                s->hasCurrent = false;
                s->queue.clear();
            }
        if (!result)
            break;
    }
    if (!m_ended && !m_failed)
        WriteEnd();
    m_video.model.clear();
    m_audio.model.clear();
    m_video.modelBytes = m_audio.modelBytes = 0;
    // A file sink answers 0 when its last bytes could not be written (a full disk): the stream
    // is not whole.
    if (m_output->Close() != 1)
        m_failed = true;
    return m_failed ? 0 : 1;
}

void CProgramStreamMultiplexer::DropUnitlessVideo()
{
    const long long carried = m_video.QueuedBytes() + (m_video.hasCurrent ? m_video.current.bytes : 0);
    const long long unitless = m_video.buffer->Available() - carried;
    if (unitless > 0)
        m_video.buffer->DropNewest(static_cast<int>(unitless));
}

int CProgramStreamMultiplexer::WriteSector()
{
    const long long n = m_sectorCount;
    const bool vcdVideoBlocked = m_params.kind == eMpegPresetVcd && n == 3;
    if (m_params.navigationPacks && m_video.hasCurrent && m_video.current.type != 1)
        m_navigationArmed = true;
    // Every sector's time passes, written or not: a stream without padding leaves a gap in its
    // clock where nothing fits the buffers, and never jumps ahead while they have room, since the
    // video coder counts on its buffer filling at the rate whenever it is not full.
    if (n > 0)
        m_scr += m_ticksPerSector;
    const long long scr = Quantise(m_scr);
    const double look = m_params.padding ? m_scr + 2 * m_ticksPerSector : m_scr;
    for (SStream* s : {&m_video, &m_audio})
        while (!s->model.empty() && s->model.front().leave <= scr)
        {
            s->modelBytes -= s->model.front().bytes;
            s->model.pop_front();
        }

    const bool videoHas = m_video.hasCurrent && m_video.current.bytes > 0;
    const bool audioHas = m_audio.hasCurrent && m_audio.current.bytes > 0;
    bool audioUrgent, videoUrgent;
    if (m_params.padding)
    {
        audioUrgent = !(look <= static_cast<double>(m_audio.current.pts));
        videoUrgent = !(look <= static_cast<double>(m_video.current.dts));
    }
    else
    {
        audioUrgent = !(static_cast<double>(m_audio.current.pts - m_audio.offset) > look);
        videoUrgent = !(static_cast<double>(m_video.current.dts - m_video.offset) > look);
    }

    bool ok = true;
    if (m_firstPack > 0)
    {
        if (m_params.navigationPacks)
        {
            ok = WriteNavigationSector();
            m_firstPack = 0;
        }
        else if (m_params.kind == eMpegPresetVcd)
        {
            ok = m_firstPack == 2 ? WritePaddingSector(1, false) : WritePaddingSector(2, true);
            --m_firstPack;
        }
        else
        {
            ok = WritePaddingSector(3, false);
            m_firstPack = 0;
        }
    }
    else
    {
        // A picture's last bytes go in a short packet when that is all the buffer has room for:
        // waiting for a whole packet of room would wait for the picture itself to be decoded. Sound
        // frames are small and leave often, so they wait for a whole packet rather than spend a
        // sector on a frame.
        const int videoRoom = m_video.bufferBytes - m_video.modelBytes;
        const int audioRoom = m_audio.bufferBytes - m_audio.modelBytes;
        const bool videoFits = videoHas && videoRoom >= std::min(m_videoPayload, m_video.current.bytes);
        const bool audioFits = audioHas && audioRoom >= m_audioPayload;
        int choice = 0; // 1 video, 2 audio
        // Sound that is due but has no room waits for its buffer to drain; it must not hold back
        // video that has room, or the sector goes idle and pictures arrive late.
        if (videoFits && (!audioUrgent || !audioFits) && !vcdVideoBlocked)
            choice = 1;
        else if (audioFits && (!videoUrgent || !videoHas))
            choice = 2;
        else if (audioFits && audioUrgent)
            choice = 2;
        else if (videoFits && videoUrgent)
            choice = 1;
        if (choice == 1 && m_navigationArmed && m_video.current.type == 1 && !m_video.current.begun)
        {
            ok = WriteNavigationSector();
            m_navigationArmed = false;
        }
        else if (choice == 1)
        {
            ok = WritePacket(m_video, true, videoRoom);
        }
        else if (choice == 2)
        {
            ok = WritePacket(m_audio, false, audioRoom);
        }
        else if (!videoHas && !audioHas)
        {
            // Both streams have run dry: the caller finishes or goes on with fresh units.
            return 0;
        }
        else if (m_params.padding)
        {
            ok = WritePaddingSector(0, false);
        }
    }
    ++m_sectorCount;
    if (!ok)
        m_failed = true;
    return ok ? 1 : 0;
}

bool CProgramStreamMultiplexer::WritePacket(SStream& s, bool video, int room)
{
    int capacity = video ? m_videoPayload : m_audioPayload;
    const long long scr = Quantise(m_scr);

    // Which units the packet's bytes belong to, within a limit of payload bytes.
    struct SPart
    {
        int bytes;
        long long leave;
    };
    std::vector<SPart> parts;
    const SUnit* stamped = nullptr;
    SUnit next;
    auto plan = [&](int limit) {
        parts.clear();
        stamped = nullptr;
        int total = 0;
        const SUnit& u = s.current;
        if (!u.begun)
            stamped = &u;
        const int take = std::min(u.bytes, limit);
        parts.push_back({take, video ? u.dts : u.pts});
        total += take;
        for (size_t i = 0; take == u.bytes && i < s.queue.size() && total < limit; ++i)
        {
            const SUnit& q = s.queue[i];
            if (video && m_params.iPictureStartsPacket && q.type == 1)
                break;
            // Nor does an I picture begin behind another picture that begins here: the packet's
            // stamps are that picture's, and disc authoring takes them for the I picture's, the
            // entry point a player seeks to.
            if (video && q.type == 1 && stamped)
                break;
            // A unit that would begin here without its whole picture start code (or sound frame
            // header) begins the next packet instead: decoders give a packet's stamps to the
            // picture whose start code begins in it, so headers here and the code in the next
            // packet would hand this unit's stamps to the picture after it.
            if (std::min(q.bytes, limit - total) < std::min(q.bytes, q.lead + 4))
                break;
            if (!stamped)
            {
                next = q;
                next.dts = Quantise(static_cast<double>(q.dts + s.offset));
                next.pts = Quantise(static_cast<double>(q.pts + s.offset));
                stamped = &next;
            }
            const int t = std::min(q.bytes, limit - total);
            parts.push_back({t, Quantise(static_cast<double>((video ? q.dts : q.pts) + s.offset))});
            total += t;
            if (t < q.bytes)
                break;
        }
        return total;
    };
    // Stamps of the first unit beginning in the packet, as the stream kind wants them.
    int stampKind = 0; // 0 none, 2 PTS, 3 PTS and DTS
    int stampBytes = 1;
    auto decideStamps = [&] {
        stampKind = 0;
        if (stamped)
        {
            if (!video)
                stampKind = 2;
            else if (stamped->type == 1)
                stampKind = 3;
            else if (stamped->type == 2)
                stampKind = m_params.iPicturesOnlyStamped ? 0 : 3;
            else
                stampKind = m_params.iPicturesOnlyStamped ? 0 : 2;
        }
        stampBytes = stampKind == 3 ? 10 : stampKind == 2 ? 5 : 1;
    };
    const bool stdField = m_params.stdFieldEveryPacket || !s.stdWritten;
    // MPEG-1 layout: the packet header's bytes from its start code to its payload.
    const int fixedHeader = video ? 18 : 13;
    int headerBytes = fixedHeader;
    int length = 0;
    if (video && m_params.compactVideoHeaders)
    {
        // Only the stamps the packet carries: a disc read at just its streams' rate has no room
        // for stuffing in place of the stamps most packets do without.
        length = plan(std::min(capacity + fixedHeader - 9, room));
        decideStamps();
        if (length > m_videoPayload + fixedHeader - 8 - stampBytes)
        {
            length = plan(std::min(m_videoPayload + fixedHeader - 8 - stampBytes, room));
            decideStamps();
        }
        headerBytes = 8 + stampBytes;
        capacity = m_videoPayload + fixedHeader - headerBytes;
    }
    else
    {
        length = plan(std::min(capacity, room));
        decideStamps();
    }
    int shortfall = capacity - length;
    if (!m_params.mpeg2Layout)
    {
        // MPEG-1 allows 16 stuffing bytes; a shortfall beyond that goes into a padding packet.
        const int fixedStuffing = headerBytes - 6 - 2 - stampBytes + (stdField ? 0 : 2);
        if (shortfall > 0 && shortfall < 7 && fixedStuffing + shortfall > 16)
        {
            length = plan(capacity - 7);
            shortfall = capacity - length;
        }
    }
    if (length <= 0)
    {
        m_error = "a packet had no room";
        return false;
    }
    const int headerStuffing = shortfall <= 6 ? shortfall : 0;

    if (stamped && (video ? stamped->dts : stamped->pts) < scr)
        ++m_underflows;

    m_sector.clear();
    PutPackHeader();
    const std::uint8_t id = video ? kVideoId : kAudioId;
    const int stdScale = video ? 1 : 0;
    const int stdSize = video ? m_params.videoBufferKiB : m_params.audioBufferKiB * 1024 / 128;
    Put(0), Put(0), Put(1), Put(id);
    if (!m_params.mpeg2Layout)
    {
        const int packetLength = headerBytes - 6 + headerStuffing + length;
        Put(static_cast<std::uint8_t>(packetLength >> 8)), Put(static_cast<std::uint8_t>(packetLength));
        const int stuffing = headerBytes - 6 - 2 - stampBytes + headerStuffing;
        for (int i = 0; i < stuffing; ++i)
            Put(0xFF);
        if (stdField)
        {
            Put(static_cast<std::uint8_t>(0x40 | (stdScale << 5) | (stdSize >> 8)));
            Put(static_cast<std::uint8_t>(stdSize));
        }
        else
        {
            Put(0xFF), Put(0xFF);
        }
        if (stampKind == 3)
        {
            PutStamp(3, stamped->pts);
            PutStamp(1, stamped->dts);
        }
        else if (stampKind == 2)
        {
            PutStamp(2, stamped->pts);
        }
        else
        {
            Put(0x0F);
        }
    }
    else
    {
        const int dataLength = (video ? 13 : 8) + headerStuffing;
        const int packetLength = 3 + dataLength + length;
        Put(static_cast<std::uint8_t>(packetLength >> 8)), Put(static_cast<std::uint8_t>(packetLength));
        Put(m_params.kind == eMpegPresetSvcd ? 0x81 : 0x80);
        Put(static_cast<std::uint8_t>((stampKind == 3 ? 3 : stampKind == 2 ? 2 : 0) << 6 | (stdField ? 1 : 0)));
        Put(static_cast<std::uint8_t>(dataLength));
        int used = 0;
        if (stampKind == 3)
        {
            PutStamp(3, stamped->pts);
            PutStamp(1, stamped->dts);
            used = 10;
        }
        else if (stampKind == 2)
        {
            PutStamp(2, stamped->pts);
            used = 5;
        }
        if (stdField)
        {
            Put(0x1E);
            Put(static_cast<std::uint8_t>(0x40 | (stdScale << 5) | (stdSize >> 8)));
            Put(static_cast<std::uint8_t>(stdSize));
            used += 3;
        }
        for (; used < dataLength; ++used)
            Put(0xFF);
    }
    for (int left = length; left > 0;)
    {
        int taken = 0;
        const std::uint8_t* bytes = s.buffer->Take(left, &taken);
        if (taken <= 0)
        {
            m_error = std::string("the ") + (video ? "video" : "sound") +
                      " stream buffer lost bytes: the coder wrote more than the multiplexer could carry";
            return false;
        }
        m_sector.insert(m_sector.end(), bytes, bytes + taken);
        left -= taken;
    }
    if (shortfall > 6)
        PutPaddingPacket(shortfall);
    if (!video && m_params.vcdAudioTail)
        m_sector.insert(m_sector.end(), 20, 0);
    s.stdWritten = true;

    // Accounting: each part enters the buffer model; used-up units give way to the next.
    for (const SPart& part : parts)
    {
        s.model.push_back({part.bytes, part.leave});
        s.modelBytes += part.bytes;
        SUnit& u = s.current;
        u.begun = true;
        u.bytes -= part.bytes;
        if (u.bytes == 0)
        {
            if (!s.queue.empty())
                TakeNext(s);
            else
                s.hasCurrent = false;
        }
    }
    return Emit();
}

bool CProgramStreamMultiplexer::WritePaddingSector(int systemHeader, bool vcdTail)
{
    m_sector.clear();
    PutPackHeader();
    if (systemHeader)
        PutSystemHeader(systemHeader);
    const int rest = m_params.sector - static_cast<int>(m_sector.size()) - (vcdTail ? 20 : 0);
    PutPaddingPacket(rest);
    if (vcdTail)
        m_sector.insert(m_sector.end(), 20, 0);
    return Emit();
}

bool CProgramStreamMultiplexer::WriteNavigationSector()
{
    m_sector.clear();
    PutPackHeader();
    const std::uint8_t header[] = {0x00, 0x00, 0x01, 0xBB, 0x00, 0x12};
    m_sector.insert(m_sector.end(), header, header + 6);
    Put(static_cast<std::uint8_t>((m_muxRate >> 15) | 0x80));
    Put(static_cast<std::uint8_t>(m_muxRate >> 7));
    Put(static_cast<std::uint8_t>((m_muxRate << 1) | 1));
    const std::uint8_t streams[] = {0x04, 0xE1, 0x7F, 0xB9, 0xE0, 0xE8, 0xB8, 0xC0, 0x20, 0xBD, 0xE0, 0x3A, 0xBF, 0xE0, 0x02};
    m_sector.insert(m_sector.end(), streams, streams + sizeof streams);
    const int room = m_params.sector - static_cast<int>(m_sector.size());
    if (room >= 986 + 1024)
    {
        const std::uint8_t pci[] = {0x00, 0x00, 0x01, 0xBF, 0x03, 0xD4};
        m_sector.insert(m_sector.end(), pci, pci + 6);
        m_sector.insert(m_sector.end(), 980, 0);
        const std::uint8_t dsi[] = {0x00, 0x00, 0x01, 0xBF, 0x03, 0xFA};
        m_sector.insert(m_sector.end(), dsi, dsi + 6);
        // The data search information begins with its substream number.
        m_sector.push_back(0x01);
        m_sector.insert(m_sector.end(), 1017, 0);
    }
    else
    {
        const int length = room - 6;
        Put(0), Put(0), Put(1), Put(0xBF);
        Put(static_cast<std::uint8_t>(length >> 8)), Put(static_cast<std::uint8_t>(length));
        m_sector.insert(m_sector.end(), static_cast<size_t>(length), 0);
    }
    return Emit();
}

bool CProgramStreamMultiplexer::WriteEnd()
{
    if (m_ended)
        return true;
    m_ended = true;
    const std::uint8_t endCode[] = {0x00, 0x00, 0x01, 0xB9};
    if (m_params.kind == eMpegPresetMpeg1 || m_params.kind == eMpegPresetMpeg2)
    {
        if (m_output->Write(4, endCode) < 4)
        {
            m_error = "the output could not be written";
            m_failed = true;
        }
        return !m_failed;
    }
    m_scr += m_ticksPerSector;
    m_sector.clear();
    PutPackHeader();
    PutPaddingPacket(m_videoPayload + (m_params.mpeg2Layout ? 12 : 8) + 6);
    m_sector.insert(m_sector.end(), endCode, endCode + 4);
    return Emit();
}

bool CProgramStreamMultiplexer::Emit()
{
    if (static_cast<int>(m_sector.size()) != m_params.sector)
    {
        m_error = "a sector came out " + std::to_string(m_sector.size()) + " bytes long";
        m_failed = true;
        return false;
    }
    if (m_output->Write(m_params.sector, m_sector.data()) < m_params.sector)
    {
        m_error = "the output could not be written";
        m_failed = true;
        return false;
    }
    return true;
}

void CProgramStreamMultiplexer::PutPackHeader()
{
    const long long ticks = Quantise(m_scr);
    const long long base = ticks / 300;
    const int extension = static_cast<int>(ticks % 300);
    Put(0), Put(0), Put(1), Put(0xBA);
    if (!m_params.mpeg2Layout)
    {
        Put(static_cast<std::uint8_t>(0x21 | ((base >> 29) & 0x0E)));
        Put(static_cast<std::uint8_t>(base >> 22));
        Put(static_cast<std::uint8_t>(((base >> 14) & 0xFE) | 1));
        Put(static_cast<std::uint8_t>(base >> 7));
        Put(static_cast<std::uint8_t>(((base << 1) & 0xFE) | 1));
        Put(static_cast<std::uint8_t>((m_muxRate >> 15) | 0x80));
        Put(static_cast<std::uint8_t>(m_muxRate >> 7));
        Put(static_cast<std::uint8_t>((m_muxRate << 1) | 1));
        return;
    }
    Put(static_cast<std::uint8_t>(0x44 | ((base >> 27) & 0x38) | ((base >> 28) & 0x03)));
    Put(static_cast<std::uint8_t>(base >> 20));
    Put(static_cast<std::uint8_t>(((base >> 12) & 0xF8) | 0x04 | ((base >> 13) & 0x03)));
    Put(static_cast<std::uint8_t>(base >> 5));
    Put(static_cast<std::uint8_t>(((base << 3) & 0xF8) | 0x04 | ((extension >> 7) & 0x03)));
    Put(static_cast<std::uint8_t>(((extension << 1) & 0xFE) | 1));
    Put(static_cast<std::uint8_t>(m_muxRate >> 14));
    Put(static_cast<std::uint8_t>(m_muxRate >> 6));
    Put(static_cast<std::uint8_t>((m_muxRate << 2) | 3));
    Put(0xF8);
}

void CProgramStreamMultiplexer::PutSystemHeader(int streams)
{
    // streams: 1 video, 2 audio, 3 both.
    const bool hasVideo = streams & 1, hasAudio = streams & 2;
    const int count = (hasVideo ? 1 : 0) + (hasAudio ? 1 : 0);
    const bool mpeg1 = m_params.kind <= eMpegPresetVcd;
    const int csps = mpeg1 ? 1 : 0;
    const int locks = mpeg1 || m_params.kind == eMpegPresetSvcd ? 1 : 0;
    Put(0), Put(0), Put(1), Put(0xBB);
    Put(0), Put(static_cast<std::uint8_t>(6 + 3 * count));
    Put(static_cast<std::uint8_t>((m_muxRate >> 15) | 0x80));
    Put(static_cast<std::uint8_t>(m_muxRate >> 7));
    Put(static_cast<std::uint8_t>((m_muxRate << 1) | 1));
    Put(static_cast<std::uint8_t>((hasAudio ? 1 : 0) << 2 | csps));
    Put(static_cast<std::uint8_t>(locks << 7 | locks << 6 | 0x20 | (hasVideo ? 1 : 0)));
    Put(m_params.mpeg2Layout ? 0x7F : 0xFF);
    if (hasVideo)
    {
        Put(kVideoId);
        Put(static_cast<std::uint8_t>(0xE0 | (m_params.videoBufferKiB >> 8)));
        Put(static_cast<std::uint8_t>(m_params.videoBufferKiB));
    }
    if (hasAudio)
    {
        const int size = m_params.audioBufferKiB * 1024 / 128;
        Put(kAudioId);
        Put(static_cast<std::uint8_t>(0xC0 | (size >> 8)));
        Put(static_cast<std::uint8_t>(size));
    }
}

void CProgramStreamMultiplexer::PutStamp(int prefix, long long ticks)
{
    const long long base = ticks / 300;
    Put(static_cast<std::uint8_t>(prefix << 4 | ((base >> 29) & 0x0E) | 1));
    Put(static_cast<std::uint8_t>(base >> 22));
    Put(static_cast<std::uint8_t>(((base >> 14) & 0xFE) | 1));
    Put(static_cast<std::uint8_t>(base >> 7));
    Put(static_cast<std::uint8_t>(((base << 1) & 0xFE) | 1));
}

void CProgramStreamMultiplexer::PutPaddingPacket(int total)
{
    const int length = total - 6;
    Put(0), Put(0), Put(1), Put(kPaddingId);
    Put(static_cast<std::uint8_t>(length >> 8)), Put(static_cast<std::uint8_t>(length));
    if (!m_params.mpeg2Layout && length > 0)
    {
        Put(0x0F);
        m_sector.insert(m_sector.end(), static_cast<size_t>(length - 1), 0xFF);
    }
    else
    {
        m_sector.insert(m_sector.end(), static_cast<size_t>(length), 0xFF);
    }
}
