// The picture layer of the MPEG video decoder: slices, macroblocks, motion vectors and
// coefficients with dequantisation (ISO/IEC 13818-2 sections 6.2.4-6.2.6, 7.2-7.6; ISO/IEC 11172-2
// 2.4.2.7 and 2.4.4), and the DC image of intra pictures. Damaged data sets the status word and
// drops the rest of the slice.
#include "Main/media/video/MpegVideoDecoder.h"

#include "Main/media/demux/MpegDemuxer.h"
#include "Main/media/demux/MpegErrors.h"
#include "Main/media/video/MpegKernels.h"
#include "Main/media/video/MpegVideoMacroblock.h"
#include "Main/media/video/MpegVideoTables.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

enum : int
{
    kIntra = 1,
    kPattern = 2,
    kBackward = 4,
    kForward = 8,
    kQuant = 16,
};

// How far into a block the transform of the decoder's size reads: every coefficient, some, or
// the DC alone (1/8 size).
enum : int
{
    kReachAll,
    kReachSome,
    kReachDc,
};

bool IsSliceCode(uint32_t code)
{
    return code >= 0x00000101 && code <= 0x000001AF;
}

inline uint32_t LoadBigEndian32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}

inline uint64_t LoadBigEndian64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

// The bit reader's state, passed by value to the refill across a buffer boundary so that the
// reader itself never has its address taken and stays in registers.
struct SBitState
{
    uint64_t bits;
    int count;
    const uint8_t* next;
    const uint8_t* end;
    const uint8_t* start;
};

} // namespace

// The slice layer's parser. Its bit reader holds the next bit at the top of `bits` with `count`
// bits valid, and refills 32 bits at a time straight from the demultiplexer's buffer (the bytes,
// and the steps of four, that the demultiplexer's ReadUInt32 would give), going through ReadUInt32
// only where a block or packet boundary lies within four bytes. It takes over the decoder's bit
// reader when made and hands it back with Save.
struct CMpegVideoDecoder::SSliceReader
{
    CMpegVideoDecoder& d;
    uint64_t bits;
    int count;
    const uint8_t* next;  // the next byte to refill from
    const uint8_t* end;   // where the demultiplexer's contiguous video bytes end
    const uint8_t* start; // the bytes before `next` are consumed from the demultiplexer

    explicit SSliceReader(CMpegVideoDecoder& decoder)
        : d(decoder)
        , bits(decoder.m_count ? decoder.m_cache << (64 - decoder.m_count) : 0)
        , count(decoder.m_count)
    {
        int available = 0;
        start = next = d.m_demuxer->VideoBytes(&available);
        end = start + available;
    }
    SSliceReader(CMpegVideoDecoder& decoder, const SBitState& s)
        : d(decoder)
        , bits(s.bits)
        , count(s.count)
        , next(s.next)
        , end(s.end)
        , start(s.start)
    {
    }
    SBitState State() const { return {bits, count, next, end, start}; }
    void SetState(const SBitState& s)
    {
        bits = s.bits;
        count = s.count;
        next = s.next;
        end = s.end;
        start = s.start;
    }

    [[gnu::always_inline]] void Save()
    {
        d.m_demuxer->SkipVideoBytes(static_cast<int>(next - start));
        start = next;
        d.m_cache = count ? bits >> (64 - count) : 0;
        d.m_count = count;
    }

    [[gnu::always_inline]] uint32_t Peek() const { return static_cast<uint32_t>(bits >> 32); }
    [[gnu::always_inline]] uint32_t Peek(int n) const { return static_cast<uint32_t>(bits >> (64 - n)); }
    [[gnu::always_inline]] void Skip(int n)
    {
        Consume(n);
        Refresh();
    }
    // Topped up to 57 or more bits at every step rather than on a count that goes either way at
    // random; near the end of the contiguous bytes, refilled by 32 bits when 32 or fewer are left.
    [[gnu::always_inline]] void Refresh()
    {
        if (CanTopUp()) [[likely]]
            TopUp();
        else if (count <= 32)
            Refill();
    }
    [[gnu::always_inline]] bool CanTopUp() const { return end - next >= 8; }
    // Eight bytes loaded below the `count` bits in hand: the bytes after the whole ones taken land
    // below `count` too, and as every load puts each byte at the same place, they are the bits a
    // later load ORs in again. So afterwards all 64 bits are the stream's next bits (`count`, 57 or
    // more, says how many of them are taken from the buffer), and the loops that read short codes
    // consume up to 56 of them before they top up again. The shift in two steps takes nothing into
    // a full reader; `count` must be 1 or more.
    [[gnu::always_inline]] void TopUp()
    {
        bits |= (LoadBigEndian64(next) >> 1) >> (count - 1);
        const int bytes = (64 - count) >> 3;
        next += bytes;
        count += 8 * bytes;
    }
    // Takes n bits without refilling: only where the caller knows they are in hand.
    [[gnu::always_inline]] void Consume(int n)
    {
        bits <<= n;
        count -= n;
    }
    [[gnu::always_inline]] uint32_t Get(int n)
    {
        const uint32_t v = Peek(n);
        Skip(n);
        return v;
    }
    [[gnu::always_inline]] void Refill()
    {
        if (end - next >= 4) {
            bits |= static_cast<uint64_t>(LoadBigEndian32(next)) << (32 - count);
            next += 4;
            count += 32;
            return;
        }
        const SBitState s = RefillAcross(d, {bits, count, next, end, start});
        bits = s.bits;
        count = s.count;
        next = s.next;
        end = s.end;
        start = s.start;
    }
    [[gnu::noinline]] static SBitState RefillAcross(CMpegVideoDecoder& d, SBitState s)
    {
        // Hand the consumed bytes and the bits in hand back first, so that a file end raised by
        // the read leaves the decoder's reader where it stood.
        d.m_demuxer->SkipVideoBytes(static_cast<int>(s.next - s.start));
        d.m_cache = s.count ? s.bits >> (64 - s.count) : 0;
        d.m_count = s.count;
        s.bits |= static_cast<uint64_t>(d.m_demuxer->ReadUInt32()) << (32 - s.count);
        s.count += 32;
        int available = 0;
        s.start = s.next = d.m_demuxer->VideoBytes(&available);
        s.end = s.start + available;
        return s;
    }

    // ---- Syntax elements ----------------------------------------------------------------------

    // A variable-length code; 0 (nothing read) when none matches.
    [[gnu::always_inline]] int Decode(const CMpegVlcTable& table, int* value)
    {
        const int length = table.Decode(Peek(), value);
        if (length)
            Skip(length);
        return length;
    }

    [[gnu::always_inline]] int ReadIncrement()
    {
        if (Peek() >> 31) {
            Skip(1);
            return 1;
        }
        int increment = 0;
        for (;;) {
            int value = 0;
            const int length = d.m_tables.increment->Decode(Peek(), &value);
            if (!length || increment > (1 << 16)) {
                d.m_status = 4;
                return 1;
            }
            Skip(length);
            if (value == kMpegIncrementStuffing)
                continue;
            if (value == kMpegIncrementEscape) {
                increment += 33;
                continue;
            }
            return increment + value;
        }
    }

    [[gnu::always_inline]] int ReadMacroblockType()
    {
        const int type = d.m_pictureCodingType;
        if (type == 4) {
            Skip(1); // D pictures: every macroblock is intra
            return kIntra;
        }
        if (type < 1 || type > 3)
            return kIntra;
        int value = 0;
        if (!Decode(*d.m_tables.macroblockType[type - 1], &value)) {
            d.m_status = 2;
            return 0;
        }
        return value;
    }

    [[gnu::always_inline]] int ReadCodedBlockPattern()
    {
        int value = 0;
        if (!Decode(*d.m_tables.codedBlockPattern, &value)) {
            d.m_status = 3;
            return 0;
        }
        return value;
    }

    [[gnu::always_inline]] int ReadDcDifferential(bool chroma)
    {
        int size = 0;
        if (!Decode(*d.m_tables.dcSize[chroma ? 1 : 0], &size)) {
            d.m_status = 1;
            return 0;
        }
        if (size == 0)
            return 0;
        const int bits = static_cast<int>(Get(size));
        return (bits & (1 << (size - 1))) ? bits : bits - ((1 << size) - 1);
    }

    // One motion vector component from its predictor (ISO/IEC 13818-2 7.6.3.1): motion_code with
    // its sign from one lookup, then the residual, read as one field; the vector wraps into its
    // range on the side the code moved it. A missing code reads nothing and leaves the predictor.
    [[gnu::always_inline]] int MotionComponent(int predictor, int rSize, bool halve)
    {
        const uint32_t peek = Peek();
        const int32_t entry = d.m_tables.motionLookup[peek >> (32 - kMpegMotionLookupBits)];
        const int length = entry & 0xFF;
        const int code = entry >> 8;
        if (!length) [[unlikely]]
            d.m_status = 10;
        const int r = code ? rSize : 0;
        const int residual = static_cast<int>((static_cast<uint64_t>(peek << length) << r) >> 32);
        Skip(length + r);
        const int lim = 16 << rSize;
        const int delta = (((code < 0 ? -code : code) - 1) << rSize) + residual + 1;
        const int vec = halve ? predictor >> 1 : predictor;
        const int up = vec + delta, down = vec - delta;
        const int moved = code > 0 ? (up >= lim ? up - 2 * lim : up) : (down < -lim ? down + 2 * lim : down);
        const int result = code ? moved : vec;
        return halve ? result * 2 : result;
    }

    // dmvector: "0" 0, "10" 1, "11" -1.
    [[gnu::always_inline]] int ReadDualPrimeDelta()
    {
        const uint32_t two = Peek(2);
        Skip(two >> 1 ? 2 : 1);
        return two >> 1 ? 1 - 2 * static_cast<int>(two & 1) : 0;
    }

    [[gnu::always_inline]] void DecodeMotionVector(int* pmv, int* dmv, int hRSize, int vRSize, bool dualPrime, bool mvscale, bool fullPel)
    {
        // f_code 0 is forbidden; f_code above 9 (15 marks an unused direction) cannot code a vector.
        if (hRSize < 0 || hRSize > 8 || vRSize < 0 || vRSize > 8) {
            d.m_status = 10;
            return;
        }
        pmv[0] = MotionComponent(pmv[0], hRSize, fullPel);
        if (dualPrime)
            dmv[0] = ReadDualPrimeDelta();
        pmv[1] = MotionComponent(pmv[1], vRSize, mvscale || fullPel);
        if (dualPrime)
            dmv[1] = ReadDualPrimeDelta();
    }

    [[gnu::always_inline]] void DecodeMotionVectors(int pmv[2][2][2], int dmvector[2], int fieldSelect[2][2], int s, int count,
                             int mvFormat, int hRSize, int vRSize, bool dualPrime, bool mvscale)
    {
        if (count == 1) {
            if (mvFormat == 0 && !dualPrime)
                fieldSelect[0][s] = fieldSelect[1][s] = static_cast<int>(Get(1));
            DecodeMotionVector(pmv[0][s], dmvector, hRSize, vRSize, dualPrime, mvscale, false);
            pmv[1][s][0] = pmv[0][s][0];
            pmv[1][s][1] = pmv[0][s][1];
        } else {
            fieldSelect[0][s] = static_cast<int>(Get(1));
            DecodeMotionVector(pmv[0][s], dmvector, hRSize, vRSize, dualPrime, mvscale, false);
            fieldSelect[1][s] = static_cast<int>(Get(1));
            DecodeMotionVector(pmv[1][s], dmvector, hRSize, vRSize, dualPrime, mvscale, false);
        }
    }

    // ---- Blocks -------------------------------------------------------------------------------

    template <bool mpeg2, int reach>
    [[gnu::always_inline]] bool ReadIntraBlock(int b, int16_t* block, int dcPredictor[3])
    {
        const int component = g_mpegBlockComponent[b];
        Refresh(); // the block before may have ended without a top-up
        const int differential = ReadDcDifferential(component != 0);
        if (d.m_status)
            return false;
        const int precision = mpeg2 ? d.m_intraDcPrecision : 0;
        // The predictor is relative to mid-grey; its legal range is 8 + precision bits around it.
        const int limit = 128 << precision;
        int& predictor = dcPredictor[component];
        predictor = std::clamp(predictor + differential, -limit, limit - 1);
        block[0] = static_cast<int16_t>(predictor * (8 >> precision));
        d.m_blockShape[b] = kBlockDcOnly;
        if (d.m_pictureCodingType == 4)
            return true; // D pictures carry the DC coefficient alone
        return ReadCoefficients<mpeg2, true, reach>(b, block);
    }

    // The coefficients of one block after the intra DC, dequantised: the lookup gives each code's
    // length, its step through the scan and its value in one step; end of block, escape, a long
    // code and a step past the block all step past scan position 63 and leave the fast path.
    template <bool mpeg2, bool intra, int reach>
    [[gnu::always_inline]] bool ReadCoefficients(int b, int16_t* block)
    {
        constexpr bool full = reach == kReachAll;
        // Raster position and weight of every scan position, for the block's matrix.
        const uint32_t* scanWeights = d.m_blockWeights[intra ? 0 : 1][b];
        const uint32_t* lookup = intra ? d.m_intraLookup[mpeg2 ? d.m_intraVlcFormat : 0] : d.m_nonIntraLookup;
        // Below full size, coefficients the inverse transform of this size never reads are parsed but
        // not stored (mismatch control is moot there: coefficient 63 is never read).
        const uint64_t needed = d.m_neededCoefficients;
        int parity = intra ? block[0] : 0;
        bool acStored = false;
        auto clamp = [](int v) {
            if (static_cast<unsigned>(v + 2048) > 4095u) [[unlikely]]
                v = v < 0 ? -2048 : 2047;
            return v;
        };
        // Below full size a coefficient the transform does not read is stored as 0 and counts for
        // nothing: the mask rather than a branch, which would go either way at random.
        auto store = [&](int position, int v) {
            if (!full) {
                const int mask = -static_cast<int>((needed >> position) & 1);
                v &= mask;
                acStored |= (position != 0) & (mask != 0);
            }
            parity ^= v;
            block[position] = static_cast<int16_t>(v);
        };
        // Dequantisation of the magnitude, with the sign put back: `multiplier` is the level of an
        // intra coefficient, sign x (2 |level| + 1) of a non-intra one.
        auto dequantise = [&](int weight, int multiplier) {
            const int sign = multiplier >> 31;
            const int m = (multiplier ^ sign) - sign;
            int v = (m * weight) >> ((mpeg2 ? 4 : 3) + (intra ? 0 : 1));
            if (!mpeg2 && v)
                v = (v - 1) | 1; // MPEG-1 oddification
            return clamp((v ^ sign) - sign);
        };
        // One coefficient at scan position i with the value its code gives.
        auto coefficient = [&](int i, int value) __attribute__((always_inline)) {
            const uint32_t positionWeight = scanWeights[i];
            const int position = static_cast<int>(positionWeight & 0xFF);
            const int weight = static_cast<int>(positionWeight >> 8);
            if (mpeg2) {
                // The truncation toward zero of value x weight / 16 (intra) or / 32 is the
                // dequantisation of the magnitude with the sign put back.
                const int product = value * weight;
                store(position, clamp(intra ? (product + ((product >> 31) & 15)) >> 4
                                            : (product + ((product >> 31) & 31)) >> 5));
            } else {
                store(position, dequantise(weight, value));
            }
        };
        // The codes that step past the block, with nothing of them read yet: 1 end of block, 0 a
        // coefficient read (escape or long code; i is its scan position), -1 damaged data (a code
        // past the block is read, nothing of a missing code).
        auto unusual = [&](uint32_t entry, int& i) __attribute__((always_inline)) {
            const uint32_t step = (entry >> 8) & 0xFF;
            if (step == kMpegStepEndOfBlock) {
                // The next block or the macroblock's end tops the reader up.
                Consume(static_cast<int>(entry & 0xFF));
                return 1;
            }
            Refresh(); // an escape's run and level lie up to 28 bits on
            const uint32_t peek = Peek();
            Consume(static_cast<int>(entry & 0xFF));
            if (step == kMpegStepEscape) {
                // A 6-bit run and a fixed-length level follow the 6-bit code in the same peek.
                i += static_cast<int>((peek >> 20) & 63) + 1;
                int level;
                if (mpeg2) {
                    level = static_cast<int>((peek >> 8) & 0xFFF);
                    if (level & 0x800)
                        level -= 4096;
                    Consume(18);
                } else {
                    level = static_cast<int>((peek >> 12) & 0xFF);
                    if (level == 0 || level == 128) {
                        // A 16-bit level: the second byte, made negative after 0x80.
                        level = static_cast<int>((peek >> 4) & 0xFF) - (level ? 256 : 0);
                        Consume(22);
                    } else {
                        if (level > 128)
                            level -= 256;
                        Consume(14);
                    }
                }
                if (i > 63)
                    return -1;
                if (reach == kReachDc && i > 0)
                    return 0;
                const uint32_t positionWeight = scanWeights[i];
                const int position = static_cast<int>(positionWeight & 0xFF);
                const int magnitude = level < 0 ? -level : level;
                const int multiplier = intra ? level : (level < 0 ? -1 : 1) * (2 * magnitude + 1);
                store(position, dequantise(static_cast<int>(positionWeight >> 8), multiplier));
                return 0;
            }
            if (step != kMpegStepLongCode) {
                i += static_cast<int>(step);
                return -1; // past the end of the block
            }
            // Seven or more leading zeros: a long code, or none (twelve zeros).
            entry = lookup[(1u << kMpegCoefficientLookupBits) + ((peek >> 15) & 1023)];
            if (!(entry & 0xFF))
                return -1;
            Consume(static_cast<int>(entry & 0xFF));
            i += static_cast<int>((entry >> 8) & 0xFF);
            if (i > 63)
                return -1;
            if (reach == kReachDc && i > 0)
                return 0;
            coefficient(i, static_cast<int32_t>(entry) >> 16);
            return 0;
        };
        int i = intra ? 0 : -1;
        // The first code of a non-intra block is read from its own table ("1s" is a coefficient).
        const uint32_t* table = intra ? lookup : d.m_nonIntraLookupFirst;
        int outcome = 0;
        if constexpr (reach == kReachDc) {
            // Only a coefficient at scan position 0 is kept: a non-intra block's first code is
            // read (stored masked wherever it lands, so without a branch), and everything after
            // it, or after an intra block's DC, is stepped over; an escape or a long first code
            // goes the general way.
            const uint16_t* groups = d.m_skipLookup[intra && mpeg2 ? d.m_intraVlcFormat : 0];
            if (intra)
                return SkipCoefficients<mpeg2>(lookup, groups, 0, b, intra, block, false);
            const bool topped = CanTopUp();
            if (topped) [[likely]]
                TopUp();
            else
                Refresh();
            const uint32_t entry = table[Peek() >> (32 - kMpegCoefficientLookupBits)];
            const int step = static_cast<int>((entry >> 8) & 0xFF);
            if (step <= 64) {
                Consume(static_cast<int>(entry & 0xFF));
                i = step - 1;
                // Kept only at scan position 0, which is raster position 0 in both scans (the
                // coefficient the general store would put elsewhere is masked to 0 there).
                const int weight = static_cast<int>(scanWeights[0] >> 8);
                const int value = static_cast<int32_t>(entry) >> 16;
                int v;
                if (mpeg2) {
                    const int product = value * weight;
                    v = clamp((product + ((product >> 31) & 31)) >> 5);
                } else {
                    v = dequantise(weight, value);
                }
                block[0] = static_cast<int16_t>(i == 0 ? v : 0);
                return SkipCoefficients<mpeg2>(lookup, groups, i, b, intra, block, topped);
            }
            outcome = unusual(entry, i);
            if (outcome == 0)
                return SkipCoefficients<mpeg2>(lookup, groups, i, b, intra, block, false);
        } else {
            // Codes of the first part of the lookup (11 bits at most) four to a top-up, the fourth's
            // index included in the 64 bits; near the end of the buffer, one at a time.
            uint32_t entry = 0;
            auto code = [&]() __attribute__((always_inline)) {
                entry = table[Peek() >> (32 - kMpegCoefficientLookupBits)];
                table = lookup;
                const int at = i + static_cast<int>((entry >> 8) & 0xFF);
                if (at > 63)
                    return false;
                Consume(static_cast<int>(entry & 0xFF));
                i = at;
                coefficient(i, static_cast<int32_t>(entry) >> 16);
                return true;
            };
            // MPEG-2: escapes taken like any other code, without a branch: the 6-bit run and 12-bit
            // level follow the escape code in the same peek, so a code is 24 bits at most and two
            // fit a top-up; long codes are looked up in both parts at once. Which code it is goes
            // either way at random; only the end of the block and damaged data leave the loop.
            auto escapable = [&]() __attribute__((always_inline)) {
                const uint32_t peek = Peek();
                entry = table[peek >> (32 - kMpegCoefficientLookupBits)];
                table = lookup;
                // A long code's entry from the second part, looked up whatever the first says.
                const uint32_t longEntry = lookup[(1u << kMpegCoefficientLookupBits) + ((peek >> 15) & 1023)];
                entry = ((entry >> 8) & 0xFF) == kMpegStepLongCode ? longEntry : entry;
                const bool escape = ((entry >> 8) & 0xFF) == kMpegStepEscape;
                const int level = static_cast<int32_t>(peek << 12) >> 20;
                // Non-intra blocks multiply sign x (2 |level| + 1).
                const int multiplier = intra ? level : 2 * level + 1 + 2 * (level >> 31);
                const int length = escape ? 24 : static_cast<int>(entry & 0xFF);
                const int step = escape ? static_cast<int>((peek >> 20) & 63) + 1 : static_cast<int>((entry >> 8) & 0xFF);
                const int value = escape ? multiplier : static_cast<int32_t>(entry) >> 16;
                const int at = i + step;
                if (at > 63)
                    return false;
                Consume(length);
                i = at;
                coefficient(i, value);
                return true;
            };
            for (;;) {
                if (CanTopUp()) [[likely]] {
                    TopUp();
                    if (mpeg2 ? escapable() && escapable() : code() && code() && code() && code())
                        continue;
                } else {
                    Refresh();
                    if (code())
                        continue;
                }
                outcome = unusual(entry, i);
                if (outcome)
                    break;
            }
        }
        if (outcome < 0) {
            d.m_status = 1;
            return false;
        }
        // Every coefficient is stored at full size: one past scan position 0 is an AC coefficient.
        if (full)
            acStored = i > 0;
        // MPEG-2 mismatch control: an even coefficient sum toggles the lowest bit of the last coefficient.
        if (mpeg2 && !(parity & 1) && (full || ((needed >> 63) & 1))) {
            block[63] = static_cast<int16_t>(block[63] ^ 1);
            acStored = true;
        }
        d.m_blockShape[b] = acStored ? kBlockFull : (intra || block[0] ? kBlockDcOnly : kBlockEmpty);
        return true;
    }

    // 1/8 size reads the DC alone: the rest of the block, from scan position i on, is only stepped
    // over. `topped`: the reader was topped up before a code of at most 11 bits, so that three
    // groups fit in what is left of its 64 bits.
    template <bool mpeg2>
    [[gnu::always_inline]] bool SkipCoefficients(const uint32_t* lookup, const uint16_t* groups, int i, int b,
                                                 bool intra, const int16_t* block, bool topped)
    {
        // Several short codes at a time while they keep inside the block, four groups of at most
        // 12 bits to a top-up (the fourth's index included in the 64 bits); one code at a time
        // otherwise (escapes, long codes, and any step past the block, which is then found where
        // it is).
        // One group: 1 the block ended, 0 go on, -1 take one code alone.
        auto group = [&]() __attribute__((always_inline)) {
            const uint32_t g = groups[Peek() >> (32 - kMpegSkipLookupBits)];
            const int length = static_cast<int>(g & 15);
            const int at = i + static_cast<int>((g >> 4) & 127);
            if (!length || at > 63)
                return -1;
            Consume(length);
            i = at;
            return (g & 0x800) ? 1 : 0;
        };
        int outcome = 0;
        if (topped) {
            for (int k = 0; k < 3 && outcome == 0; ++k)
                outcome = group();
            if (outcome > 0)
                goto done;
            if (outcome < 0)
                goto single;
        }
        for (;;) {
            {
                const bool batch = CanTopUp();
                if (batch) [[likely]]
                    TopUp();
                else
                    Refresh();
                outcome = group();
                for (int k = 1; k < (batch ? 4 : 1) && outcome == 0; ++k)
                    outcome = group();
                if (outcome > 0)
                    break;
                if (outcome == 0)
                    continue;
            }
        single:
            Refresh();
            const uint32_t peek = Peek();
            uint32_t entry = lookup[peek >> (32 - kMpegCoefficientLookupBits)];
            Consume(static_cast<int>(entry & 0xFF));
            i += static_cast<int>((entry >> 8) & 0xFF);
            if (i > 63) [[unlikely]] {
                const uint32_t step = (entry >> 8) & 0xFF;
                i -= static_cast<int>(step);
                if (step == kMpegStepEndOfBlock)
                    break;
                if (step == kMpegStepEscape) {
                    i += static_cast<int>((peek >> 20) & 63) + 1;
                    if (mpeg2) {
                        Consume(18);
                    } else {
                        const uint32_t levelByte = (peek >> 12) & 0xFF;
                        Consume(levelByte == 0 || levelByte == 128 ? 22 : 14);
                    }
                } else if (step == kMpegStepLongCode) {
                    entry = lookup[(1u << kMpegCoefficientLookupBits) + ((peek >> 15) & 1023)];
                    if (!(entry & 0xFF)) {
                        d.m_status = 1;
                        return false;
                    }
                    Consume(static_cast<int>(entry & 0xFF));
                    i += static_cast<int>((entry >> 8) & 0xFF);
                } else {
                    i += static_cast<int>(step);
                }
                if (i > 63) {
                    d.m_status = 1;
                    return false;
                }
            }
        }
    done:
        d.m_blockShape[b] = intra || block[0] ? kBlockDcOnly : kBlockEmpty;
        return true;
    }

    // The coded blocks of one macroblock, with a reader of their own that stays in registers:
    // afterwards the state to go on from (m_status says whether they all read).
    template <bool mpeg2, bool intra, int reach>
    [[gnu::noinline]] static SBitState ReadBlocks(CMpegVideoDecoder& d, SBitState s, int pattern, int dc[3])
    {
        SSliceReader in(d, s);
        // The coded blocks in order, bit 7 of the pattern (block 0) first.
        for (unsigned left = static_cast<unsigned>(pattern) & 0xFF; left;) {
            const int b = __builtin_clz(left) - 24;
            left ^= 0x80u >> b;
            if (intra)
                in.ReadIntraBlock<mpeg2, reach>(b, d.Block(b), dc);
            else
                in.ReadCoefficients<mpeg2, false, reach>(b, d.Block(b));
            if (d.m_status) {
                // A block that broke off may hold some of its coefficients: it is cleared before
                // the next macroblock like any used block, so none of them reaches a later block.
                d.m_blockShape[b] = kBlockFull;
                break;
            }
        }
        in.Refresh();
        return in.State();
    }

    // ---- Slices -------------------------------------------------------------------------------

    template <bool mpeg2, int reach>
    bool DecodeMacroblocks(uint32_t code, int extension);
    int DecodeDcImage(uint32_t code, int extension, int16_t* y, int16_t* u, int16_t* v);

    // The entry points: the reader lives in their own frame, where it can stay in registers. It is
    // handed back before every call that may throw (the refill hands it back itself) and on the
    // way out.
    template <bool mpeg2, int reach>
    static bool DecodeSlice(CMpegVideoDecoder& d, uint32_t code, int extension)
    {
        SSliceReader in(d);
        const bool more = in.DecodeMacroblocks<mpeg2, reach>(code, extension);
        in.Save();
        return more;
    }
    static int DecodeDcImage(CMpegVideoDecoder& d, uint32_t code, int extension, int16_t* y, int16_t* u, int16_t* v)
    {
        SSliceReader in(d);
        const int outcome = in.DecodeDcImage(code, extension, y, u, v);
        in.Save();
        return outcome;
    }
};

template <bool mpeg2, int reach>
[[gnu::always_inline]] inline bool CMpegVideoDecoder::SSliceReader::DecodeMacroblocks(uint32_t code, int extension)
{
    CMpegVideoDecoder& dec = d;
    const bool framePicture = dec.m_pictureStructure == 3;
    const int total = (dec.m_mbColumns * dec.m_mbRows) >> (framePicture ? 0 : 1);
    const int increment = ReadIncrement();
    if (dec.m_status) {
        dec.m_status = 4;
        return false;
    }
    int address = ((static_cast<int>(code & 0xFF) - 1) + 128 * extension) * dec.m_mbColumns - 1 + increment;
    if (address >= total)
        return false;
    int pending = 1;
    int dc[3] = {0, 0, 0};
    SMacroblock mb;
    const bool bottom = dec.m_pictureStructure == 2;
    // The address's column and row, counted along rather than divided out at every macroblock.
    int column = address % dec.m_mbColumns, row = address / dec.m_mbColumns;

    for (;;) {
        if (pending == 0) {
            if (Peek(23) == 0 || dec.m_status)
                return true;
            pending = ReadIncrement();
            if (dec.m_status)
                return true;
        }
        mb.column = column;
        mb.row = row;
        if (pending == 1) {
            const int type = ReadMacroblockType();
            if (dec.m_status)
                return true;
            int motionType;
            if (!(type & (kForward | kBackward)))
                motionType = (type & kIntra) && dec.m_concealmentMotionVectors ? (framePicture ? 2 : 1) : 0;
            else if (framePicture)
                motionType = dec.m_framePredFrameDct ? 2 : static_cast<int>(Get(2));
            else
                motionType = static_cast<int>(Get(2));
            const int vectorCount = (framePicture && motionType == 1) || (!framePicture && motionType == 2) ? 2 : 1;
            const int mvFormat = framePicture && motionType == 2 ? 1 : 0;
            const bool dualPrime = motionType == 3;
            const bool mvscale = mvFormat == 0 && framePicture;
            mb.dctType = framePicture && !dec.m_framePredFrameDct && (type & (kIntra | kPattern))
                             ? static_cast<int>(Get(1)) : 0;
            if (type & kQuant)
                dec.SetQuantiserScale(static_cast<int>(Get(5)));
            const bool concealment = (type & kIntra) && dec.m_concealmentMotionVectors;
            // The vectors of direction s (0 forward, 1 backward); false when they were damaged.
            auto vectors = [&](int s) __attribute__((always_inline)) {
                if (mpeg2) {
                    DecodeMotionVectors(mb.pmv, mb.dmvector, mb.fieldSelect, s, vectorCount, mvFormat,
                                        dec.m_fCode[s][0] - 1, dec.m_fCode[s][1] - 1, s == 0 && dualPrime, mvscale);
                } else {
                    const int fCode = (s ? dec.m_backwardFCode : dec.m_forwardFCode) - 1;
                    DecodeMotionVector(mb.pmv[0][s], mb.dmvector, fCode, fCode, false, false,
                                       (s ? dec.m_fullPelBackward : dec.m_fullPelForward) != 0);
                }
                return dec.m_status == 0;
            };
            if (((type & kForward) || concealment) && !vectors(0))
                return true;
            if ((type & kBackward) && !vectors(1))
                return true;
            if (concealment)
                Skip(1); // marker bit
            // One bit per block from bit 7 (block 0) down: 4:2:0 leaves bits 1 and 0 clear, 4:2:2
            // codes them (coded_block_pattern_1) after the pattern's six.
            const bool c422 = dec.m_chromaFormat == 2;
            int pattern;
            if (type & kPattern) {
                pattern = ReadCodedBlockPattern() << 2;
                if (dec.m_status)
                    return true;
                if (c422)
                    pattern |= static_cast<int>(Get(2));
            } else {
                pattern = (type & kIntra) ? (c422 ? 0xFF : 0xFC) : 0;
            }
            dec.ClearUsedBlocks();
            if (pattern) {
                SetState((type & kIntra) ? ReadBlocks<mpeg2, true, reach>(dec, State(), pattern, dc)
                                         : ReadBlocks<mpeg2, false, reach>(dec, State(), pattern, dc));
                if (dec.m_status)
                    return true;
            }
            if (dec.m_pictureCodingType == 4)
                Skip(1); // end_of_macroblock
            if (!(type & kIntra))
                dc[0] = dc[1] = dc[2] = 0;
            if ((type & kIntra) && !dec.m_concealmentMotionVectors)
                std::fill(&mb.pmv[0][0][0], &mb.pmv[0][0][0] + 8, 0);
            if (dec.m_pictureCodingType == 2 && !(type & (kIntra | kForward))) {
                mb.pmv[0][0][0] = mb.pmv[0][0][1] = mb.pmv[1][0][0] = mb.pmv[1][0][1] = 0;
                if (framePicture) {
                    motionType = 2;
                } else {
                    motionType = 1;
                    mb.fieldSelect[0][0] = bottom ? 1 : 0;
                }
            }
            mb.type = type;
            mb.motionType = motionType;
        } else {
            // Skipped: no coefficients; a P macroblock copies the reference at its place, a B
            // macroblock repeats the previous macroblock's prediction.
            dec.ClearUsedBlocks();
            dc[0] = dc[1] = dc[2] = 0;
            if (dec.m_pictureCodingType == 2)
                mb.pmv[0][0][0] = mb.pmv[0][0][1] = mb.pmv[1][0][0] = mb.pmv[1][0][1] = 0;
            if (framePicture) {
                mb.motionType = 2;
            } else {
                mb.motionType = 1;
                mb.fieldSelect[0][0] = mb.fieldSelect[0][1] = bottom ? 1 : 0;
            }
            mb.type &= ~kIntra;
            if (dec.m_pictureCodingType == 2)
                mb.type = kForward;
            mb.dctType = 0;
        }
        Save();
        dec.ReconstructMacroblock(mb);
        --pending;
        ++address;
        if (address >= total)
            return false;
        if (++column == dec.m_mbColumns) {
            column = 0;
            ++row;
        }
    }
}

// The macroblocks of one slice of an intra picture for the DC image: each block's DC predictor
// after the block, as a mean. 1: the picture is complete; 0: go on at the next slice; -1: the
// slice's first macroblock address is unreadable, which ends the image unfinished.
[[gnu::always_inline]] inline int CMpegVideoDecoder::SSliceReader::DecodeDcImage(uint32_t code, int extension,
                                                                                int16_t* y, int16_t* u, int16_t* v)
{
    CMpegVideoDecoder& dec = d;
    const int total = (dec.m_mbColumns * dec.m_mbRows) >> (dec.m_pictureStructure != 3 ? 1 : 0);
    const int increment = ReadIncrement();
    if (dec.m_status)
        return -1;
    int m = ((static_cast<int>(code & 0xFF) - 1) + 128 * extension) * dec.m_mbColumns - 1 + increment;
    int pending = 1;
    int dc[3] = {0, 0, 0};
    while (m < total) {
        if (pending == 0) {
            if (Peek(23) == 0 || dec.m_status)
                return 0;
            pending = ReadIncrement();
            if (dec.m_status)
                return 0;
        }
        if (pending == 1) {
            const int type = ReadMacroblockType();
            if (dec.m_status)
                return 0;
            if (dec.m_pictureStructure == 3 && !dec.m_framePredFrameDct && (type & 3))
                Skip(1);
            if (type & kQuant)
                dec.SetQuantiserScale(static_cast<int>(Get(5)));
            if (!(type & kIntra)) {
                // Not an intra picture after all; nothing of it belongs in a DC image.
                dec.m_status = 2;
                return 0;
            }
            if (dec.m_concealmentMotionVectors) {
                int pmv[2][2][2] = {};
                int dmvector[2] = {};
                int select[2][2] = {};
                DecodeMotionVectors(pmv, dmvector, select, 0, 1, dec.m_pictureStructure == 3 ? 1 : 0,
                                    dec.m_fCode[0][0] - 1, dec.m_fCode[0][1] - 1, false, false);
                Skip(1);
                if (dec.m_status)
                    return 0;
            }
            for (int b = 0; b < dec.m_blockCount && !dec.m_status; ++b) {
                int16_t* block = dec.Block(b);
                std::memset(block, 0, 64 * sizeof(int16_t));
                // Only the DC matters here: the rest of each block is stepped over.
                if (dec.m_mpeg2)
                    ReadIntraBlock<true, kReachDc>(b, block, dc);
                else
                    ReadIntraBlock<false, kReachDc>(b, block, dc);
                const int component = g_mpegBlockComponent[b];
                // The predictor counts in steps of the coded DC precision; the image holds means.
                int value = (dc[component] >> (dec.m_mpeg2 ? dec.m_intraDcPrecision : 0)) + 128;
                if (dec.m_mpeg2)
                    value = std::clamp(value, 0, 255);
                if (component == 0) {
                    y[4 * m + b] = static_cast<int16_t>(value);
                } else if (b < 6) {
                    (component == 1 ? u : v)[m] = static_cast<int16_t>(value);
                } else { // the lower chroma block of a 4:2:2 macroblock: the two blocks' mean
                    int16_t& mean = (component == 1 ? u : v)[m];
                    mean = static_cast<int16_t>((mean + value + 1) >> 1);
                }
            }
            Refresh();
            if (dec.m_status)
                return 0;
        }
        --pending;
        ++m;
        if (m >= total)
            return 1;
    }
    return 0;
}

// ---- Pictures ---------------------------------------------------------------------------------

void CMpegVideoDecoder::SetQuantiserScale(int code)
{
    m_quantiserScale = m_mpeg2 ? (m_qScaleType ? g_mpegNonLinearQuantiserScale[code] : 2 * code) : code;
    const bool alternate = m_mpeg2 && m_alternateScan;
    if (m_quantiserScale == m_weightsScale && alternate == m_weightsAlternate)
        return;
    const uint8_t* scan = alternate ? g_mpegAlternateScan : g_mpegZigzagScan;
    // Weights of at most 255 x 112.
    for (int i = 0; i < 64; ++i) {
        const uint32_t position = scan[i];
        m_scanWeights[0][i] = position | static_cast<uint32_t>(m_intraMatrix[position] * m_quantiserScale) << 8;
        m_scanWeights[1][i] = position | static_cast<uint32_t>(m_nonIntraMatrix[position] * m_quantiserScale) << 8;
    }
    if (m_chromaFormat == 2)
        for (int i = 0; i < 64; ++i) {
            const uint32_t position = scan[i];
            m_scanWeights[2][i] = position
                                  | static_cast<uint32_t>(m_chromaIntraMatrix[position] * m_quantiserScale) << 8;
            m_scanWeights[3][i] = position
                                  | static_cast<uint32_t>(m_chromaNonIntraMatrix[position] * m_quantiserScale) << 8;
        }
    m_weightsScale = m_quantiserScale;
    m_weightsAlternate = alternate;
}

void CMpegVideoDecoder::ClearUsedBlocks()
{
    // Only blocks that received coefficients (or samples) since the last clear need clearing; the
    // block stores leave them empty, so mostly there is none. The shapes are read one by one: one
    // wider load of bytes stored one by one just before would wait for the stores to retire.
    unsigned any = 0;
    for (int b = 0; b < 8; ++b) // blocks 6 and 7 of 4:2:0 stay empty
        any |= m_blockShape[b];
    if (!any)
        return;
    int16_t* dirty[8];
    int count = 0;
    for (int b = 0; b < 8; ++b) {
        if (m_blockShape[b] != kBlockEmpty)
            dirty[count++] = Block(b);
        m_blockShape[b] = kBlockEmpty;
    }
    if (count)
        m_kernels->clearBlocks(dirty, count);
}

void CMpegVideoDecoder::SetUpPicture()
{
    if (!m_blocks)
        ThrowMpegInternalError();
    m_secondField = 0;
    if (m_pictureCodingType == 3) {
        m_bFrame.valid = m_forward.valid && m_backward.valid;
        m_current = &m_bFrame;
    } else {
        std::swap(m_forward, m_backward);
        // An I picture starts a valid chain; a P picture is as good as the reference it predicts from.
        m_backward.valid = m_pictureCodingType != 2 || m_forward.valid;
        m_current = &m_backward;
    }
}

void CMpegVideoDecoder::DecodeFrame()
{
    SetUpPicture();
    DecodeSlices();
    if (m_pictureStructure == 3)
        return;
    // A field picture: the frame is complete with the other field of the same frame.
    const int firstStructure = m_pictureStructure;
    const int firstReference = m_temporalReference;
    const int firstType = m_pictureCodingType;
    if (!NextPicture(0, true))
        return;
    const bool completes = m_pictureStructure != 3 && m_pictureStructure != firstStructure
                           && m_temporalReference == firstReference
                           && (m_pictureCodingType == 3) == (firstType == 3);
    if (!completes) {
        // Not this frame's second field: leave it for the next NextPicture.
        m_pendingPicture = true;
        return;
    }
    m_secondField = 1;
    DecodeSlices();
    // Both fields were decoded as the picture of the first; report that type for display.
    m_pictureCodingType = firstType;
}

void CMpegVideoDecoder::DecodeSlices()
{
    for (;;) {
        m_status = 0;
        NextStartCode();
        uint32_t code = PeekBits(32);
        if (!IsSliceCode(code)) {
            // The picture ended early; the code belongs to whatever follows and stays unread.
            m_status = 10;
            return;
        }
        SkipBits(32);
        if (!DecodeSlice(code))
            return;
    }
}

bool CMpegVideoDecoder::DecodeSlice(uint32_t code)
{
    const int extension = ParseSliceHeader();
    switch (m_shift) {
    case 0:
        return m_mpeg2 ? SSliceReader::DecodeSlice<true, kReachAll>(*this, code, extension)
                       : SSliceReader::DecodeSlice<false, kReachAll>(*this, code, extension);
    case 3:
        return m_mpeg2 ? SSliceReader::DecodeSlice<true, kReachDc>(*this, code, extension)
                       : SSliceReader::DecodeSlice<false, kReachDc>(*this, code, extension);
    default:
        return m_mpeg2 ? SSliceReader::DecodeSlice<true, kReachSome>(*this, code, extension)
                       : SSliceReader::DecodeSlice<false, kReachSome>(*this, code, extension);
    }
}

int CMpegVideoDecoder::DecodeIntraPicture(int16_t* y, int16_t* u, int16_t* v)
{
    if (!m_blocks)
        ThrowMpegInternalError();
    const int total = (m_mbColumns * m_mbRows) >> (m_pictureStructure != 3 ? 1 : 0);
    int result = 0;
    m_status = 0;
    for (;;) {
        NextStartCode();
        uint32_t code = PeekBits(32);
        if (!IsSliceCode(code)) {
            m_status = 10;
            break;
        }
        SkipBits(32);
        const int extension = ParseSliceHeader();
        const int outcome = SSliceReader::DecodeDcImage(*this, code, extension, y, u, v);
        if (outcome < 0)
            break;
        m_status = 0;
        if (outcome > 0) {
            result = 1;
            break;
        }
    }
    m_status = 0;
    if (result && m_pictureStructure != 3) {
        std::copy(y, y + 4 * total, y + 4 * total);
        std::copy(u, u + total, u + total);
        std::copy(v, v + total, v + total);
    }
    return result;
}
