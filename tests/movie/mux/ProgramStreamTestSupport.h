#pragma once

// A program stream read back independently of the multiplexer: packs, system headers and PES
// packets parsed from the bytes as ISO/IEC 11172-1 and 13818-1 lay them out, and a model of the
// system target decoder's buffers (bytes enter at their arrival time from the SCR and mux rate, or
// from a disc read at a fixed sector rate; access units leave at their decoding times).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct SParsedPacket
{
    int id = 0;
    size_t fileOffset = 0;    // of the first payload byte
    size_t esOffset = 0;      // of the first payload byte in the stream's elementary bytes
    int payload = 0;
    int pack = -1;            // index of the pack it lies in
    bool hasPts = false, hasDts = false;
    long long pts = 0, dts = 0; // 90 kHz
    int stdBytes = -1;
    int headerStuffing = 0;   // 0xFF bytes in the header
};

struct SParsedPack
{
    size_t offset = 0;
    double scr27 = 0;
    int muxRate = 0;
    bool mpeg2 = false;
    bool systemHeader = false;
    std::vector<uint8_t> systemHeaderBytes;
};

struct SParsedStream
{
    std::vector<SParsedPack> packs;
    std::vector<SParsedPacket> packets; // every packet, padding and private ones too
    std::map<int, std::vector<uint8_t>> elementary;
    int endCodes = 0;
    size_t endCodeOffset = 0;
    std::string error;
};

inline long long ReadStamp(const uint8_t* p)
{
    return (static_cast<long long>((p[0] >> 1) & 7) << 30) | (static_cast<long long>(p[1]) << 22) |
           (static_cast<long long>(p[2] >> 1) << 15) | (static_cast<long long>(p[3]) << 7) | (p[4] >> 1);
}

inline SParsedStream ParseProgramStream(const std::vector<uint8_t>& b)
{
    SParsedStream r;
    size_t i = 0;
    while (i + 4 <= b.size())
    {
        if (b[i] || b[i + 1] || b[i + 2] != 1)
        {
            r.error = "no start code at " + std::to_string(i);
            return r;
        }
        const int code = b[i + 3];
        if (code == 0xB9)
        {
            ++r.endCodes;
            r.endCodeOffset = i;
            i += 4;
            continue;
        }
        if (code == 0xBA)
        {
            SParsedPack pack;
            pack.offset = i;
            const uint8_t* p = &b[i + 4];
            if ((p[0] >> 6) == 1)
            {
                pack.mpeg2 = true;
                const long long base = (static_cast<long long>((p[0] >> 3) & 7) << 30) |
                                       (static_cast<long long>(p[0] & 3) << 28) | (static_cast<long long>(p[1]) << 20) |
                                       (static_cast<long long>(p[2] >> 3) << 15) | (static_cast<long long>(p[2] & 3) << 13) |
                                       (static_cast<long long>(p[3]) << 5) | (p[4] >> 3);
                const int ext = ((p[4] & 3) << 7) | (p[5] >> 1);
                pack.scr27 = static_cast<double>(base * 300 + ext);
                pack.muxRate = (p[6] << 14) | (p[7] << 6) | (p[8] >> 2);
                i += 14 + (p[9] & 7);
            }
            else
            {
                pack.scr27 = static_cast<double>(ReadStamp(p)) * 300;
                pack.muxRate = ((p[5] & 0x7F) << 15) | (p[6] << 7) | (p[7] >> 1);
                i += 12;
            }
            r.packs.push_back(pack);
            continue;
        }
        const int length = (b[i + 4] << 8) | b[i + 5];
        if (code == 0xBB)
        {
            if (!r.packs.empty())
            {
                r.packs.back().systemHeader = true;
                r.packs.back().systemHeaderBytes.assign(b.begin() + static_cast<long>(i),
                                                        b.begin() + static_cast<long>(i + 6 + static_cast<size_t>(length)));
            }
            i += 6 + static_cast<size_t>(length);
            continue;
        }
        SParsedPacket pk;
        pk.id = code;
        pk.pack = static_cast<int>(r.packs.size()) - 1;
        const size_t end = i + 6 + static_cast<size_t>(length);
        size_t h = i + 6;
        if (code == 0xE0 || code == 0xC0)
        {
            if (!r.packs.empty() && r.packs.back().mpeg2)
            {
                const int flags = b[h + 1], dataLength = b[h + 2];
                size_t q = h + 3;
                if (flags & 0x80)
                {
                    pk.hasPts = true;
                    pk.pts = ReadStamp(&b[q]);
                    q += 5;
                }
                if ((flags & 0xC0) == 0xC0)
                {
                    pk.hasDts = true;
                    pk.dts = ReadStamp(&b[q]);
                    q += 5;
                }
                if ((flags & 1) && (b[q] & 0x10))
                {
                    ++q;
                    pk.stdBytes = ((b[q] >> 5) & 1 ? 1024 : 128) * (((b[q] & 0x1F) << 8) | b[q + 1]);
                    q += 2;
                }
                for (; q < h + 3 + static_cast<size_t>(dataLength); ++q)
                    pk.headerStuffing += b[q] == 0xFF;
                h += 3 + static_cast<size_t>(dataLength);
            }
            else
            {
                while (b[h] == 0xFF)
                {
                    ++pk.headerStuffing;
                    ++h;
                }
                if ((b[h] & 0xC0) == 0x40)
                {
                    pk.stdBytes = ((b[h] >> 5) & 1 ? 1024 : 128) * (((b[h] & 0x1F) << 8) | b[h + 1]);
                    h += 2;
                }
                if ((b[h] >> 4) == 2)
                {
                    pk.hasPts = true;
                    pk.pts = ReadStamp(&b[h]);
                    h += 5;
                }
                else if ((b[h] >> 4) == 3)
                {
                    pk.hasPts = pk.hasDts = true;
                    pk.pts = ReadStamp(&b[h]);
                    pk.dts = ReadStamp(&b[h + 5]);
                    h += 10;
                }
                else
                {
                    ++h; // 0x0F
                }
            }
            auto& es = r.elementary[code];
            pk.esOffset = es.size();
            pk.fileOffset = h;
            pk.payload = static_cast<int>(end - h);
            es.insert(es.end(), b.begin() + static_cast<long>(h), b.begin() + static_cast<long>(end));
        }
        else
        {
            pk.fileOffset = h;
            pk.payload = static_cast<int>(end - h);
        }
        r.packets.push_back(pk);
        i = end;
        // VCD audio sectors end in 20 zero bytes.
        while (i + 4 <= b.size() && b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 0)
            ++i;
        if (i + 4 > b.size() && i < b.size())
            i = b.size();
    }
    return r;
}

struct SAccessUnit
{
    size_t start = 0, end = 0; // elementary byte range
    int type = 0;              // picture type, 0 for audio
    double decode27 = -1;
};

// Pictures of a video elementary stream; the headers before a picture belong to it.
inline std::vector<SAccessUnit> VideoUnits(const std::vector<uint8_t>& es, double* frameRate)
{
    static const double kRates[9] = {0, 24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60};
    std::vector<SAccessUnit> units;
    bool inSlices = true;
    for (size_t i = 0; i + 5 < es.size(); ++i)
    {
        if (es[i] || es[i + 1] || es[i + 2] != 1)
            continue;
        const int code = es[i + 3];
        if (code == 0xB3)
            *frameRate = kRates[std::min(8, es[i + 7] & 15)];
        if ((code == 0xB3 || code == 0xB8 || code == 0x00) && inSlices)
        {
            if (!units.empty())
                units.back().end = i;
            units.push_back({i, es.size(), 0, -1});
            inSlices = false;
        }
        if (code == 0x00)
            units.back().type = (es[i + 5] >> 3) & 7;
        if (code >= 0x01 && code <= 0xAF)
            inSlices = true;
        i += 3;
    }
    return units;
}

// Frames of a layer II stream.
inline std::vector<SAccessUnit> AudioUnits(const std::vector<uint8_t>& es, int* rate)
{
    static const int kKbps[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
    static const int kRates[3] = {44100, 48000, 32000};
    std::vector<SAccessUnit> units;
    for (size_t i = 0; i + 4 <= es.size();)
    {
        if (es[i] != 0xFF || (es[i + 1] & 0xF0) != 0xF0)
            break;
        *rate = kRates[std::min(2, (es[i + 2] >> 2) & 3)];
        const size_t size = static_cast<size_t>(144 * kKbps[es[i + 2] >> 4] * 1000 / *rate + ((es[i + 2] >> 1) & 1));
        units.push_back({i, std::min(es.size(), i + size), 0, -1});
        i += size;
    }
    return units;
}

struct SStdReport
{
    int overflows = 0;
    int underflows = 0;
    double worstLate27 = 0; // the latest a unit's last byte came after its decoding time
    double firstLate27 = -1; // the decoding time of the first unit that came late
    double worstFill = 0; // bytes
    int bufferBytes = 0;
    int units = 0;
};

// Runs the buffer of one stream. sectorsPerSecond > 0 models a disc read at that many sectors of
// `sector` bytes a second (raw sectors of rawSector bytes) instead of the SCR and mux rate.
// bufferBytes > 0 gives the buffer's size for a stream whose packets do not carry it.
inline SStdReport RunStdModel(const std::vector<uint8_t>& file, int streamId, int sectorsPerSecond = 0,
                              int sector = 2324, int rawSector = 2352, int bufferBytes = 0)
{
    const SParsedStream s = ParseProgramStream(file);
    SStdReport report;
    auto arrival = [&](const SParsedPacket& p, size_t esByte) {
        const size_t o = p.fileOffset + (esByte - p.esOffset);
        if (sectorsPerSecond > 0)
            return s.packs[0].scr27 + 27e6 * (static_cast<double>(o / static_cast<size_t>(sector)) / sectorsPerSecond +
                                              static_cast<double>(o % static_cast<size_t>(sector)) /
                                                  (static_cast<double>(sectorsPerSecond) * rawSector));
        const SParsedPack& pack = s.packs[static_cast<size_t>(p.pack)];
        const size_t scrEnd = pack.offset + (pack.mpeg2 ? 9 : 8);
        return pack.scr27 + static_cast<double>(o - scrEnd) * 27e6 / (pack.muxRate * 50.0);
    };
    std::vector<const SParsedPacket*> packets;
    for (const auto& p : s.packets)
        if (p.id == streamId)
        {
            packets.push_back(&p);
            if (report.bufferBytes == 0 && p.stdBytes > 0)
                report.bufferBytes = p.stdBytes;
        }
    if (bufferBytes > 0)
        report.bufferBytes = bufferBytes;
    if (packets.empty() || report.bufferBytes == 0)
        return report;
    const std::vector<uint8_t>& es = s.elementary.at(streamId);
    double frameRate = 25;
    int rate = 48000;
    std::vector<SAccessUnit> units = streamId == 0xE0 ? VideoUnits(es, &frameRate) : AudioUnits(es, &rate);
    // Decoding times: the stamp of a packet belongs to the first unit starting in it.
    size_t u = 0;
    for (const SParsedPacket* p : packets)
    {
        while (u < units.size() && units[u].start < p->esOffset)
            ++u;
        if (u < units.size() && units[u].start < p->esOffset + static_cast<size_t>(p->payload) && p->hasPts)
            units[u].decode27 = 300.0 * static_cast<double>(p->hasDts ? p->dts : p->pts);
    }
    const double step = streamId == 0xE0 ? 27e6 / frameRate : 1152 * 27e6 / rate;
    for (size_t k = 1; k < units.size(); ++k)
        if (units[k].decode27 < 0 && units[k - 1].decode27 >= 0)
            units[k].decode27 = units[k - 1].decode27 + step;
    report.units = static_cast<int>(units.size());

    // Arrival of every byte range, packet by packet; removals at decoding times.
    auto packetOf = [&](size_t esByte) {
        size_t lo = 0, hi = packets.size();
        while (hi - lo > 1)
        {
            const size_t mid = (lo + hi) / 2;
            (packets[mid]->esOffset <= esByte ? lo : hi) = mid;
        }
        return packets[lo];
    };
    auto arrivedBy = [&](double t) {
        // Bytes arrived by time t (linear within a packet).
        size_t lo = 0, hi = packets.size();
        while (lo < hi)
        {
            const size_t mid = (lo + hi) / 2;
            if (arrival(*packets[mid], packets[mid]->esOffset) <= t)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo == 0)
            return 0.0;
        const SParsedPacket& p = *packets[lo - 1];
        const double first = arrival(p, p.esOffset);
        const double last = arrival(p, p.esOffset + static_cast<size_t>(p.payload) - 1);
        const double part = last > first ? std::min(1.0, (t - first) / (last - first)) : 1.0;
        return static_cast<double>(p.esOffset) + part * p.payload;
    };
    // Bytes of the units decoded before t (at t too when inclusive), from their decoding times in
    // order and the running sum of their sizes.
    std::vector<std::pair<double, double>> leaving;
    for (const auto& unit : units)
        if (unit.decode27 >= 0)
            leaving.emplace_back(unit.decode27, static_cast<double>(unit.end - unit.start));
    std::sort(leaving.begin(), leaving.end());
    std::vector<double> leftBy(leaving.size() + 1, 0);
    for (size_t k = 0; k < leaving.size(); ++k)
        leftBy[k + 1] = leftBy[k] + leaving[k].second;
    auto removedBefore = [&](double t, bool inclusive) {
        const auto at = inclusive ? std::upper_bound(leaving.begin(), leaving.end(), std::make_pair(t, 1e300))
                                  : std::lower_bound(leaving.begin(), leaving.end(), std::make_pair(t, -1e300));
        return leftBy[static_cast<size_t>(at - leaving.begin())];
    };
    auto check = [&](double fill) {
        report.worstFill = std::max(report.worstFill, fill);
        if (fill > report.bufferBytes + 0.5)
            ++report.overflows;
    };
    for (const SParsedPacket* p : packets)
    {
        const double end = arrival(*p, p->esOffset + static_cast<size_t>(p->payload) - 1);
        check(static_cast<double>(p->esOffset + static_cast<size_t>(p->payload)) - removedBefore(end, true));
    }
    for (const auto& unit : units)
    {
        if (unit.decode27 < 0)
            continue;
        check(arrivedBy(unit.decode27) - removedBefore(unit.decode27, false));
        if (unit.end <= unit.start)
            continue;
        const double late = arrival(*packetOf(unit.end - 1), unit.end - 1) - unit.decode27;
        if (late > 1)
        {
            ++report.underflows;
            if (report.firstLate27 < 0)
                report.firstLate27 = unit.decode27;
            report.worstLate27 = std::max(report.worstLate27, late);
        }
    }
    return report;
}
