#include "Main/movie/video/RateControl.h"

#include "Main/movie/common/BitWriter.h"
#include "Main/movie/video/MpegEncoderSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

void CVideoRateControl::Start(const MpegEncoderSettings& s, double level)
{
    rateControlled = s.rateControlled != 0;
    mpeg1 = !s.Mpeg2();
    bitRate = s.bitRate;
    maxBitRate = s.maxBitRate;
    frameRate = s.frameRate;
    vbvSize = s.vbvSize;
    settingReaction = s.reaction;
    settingXi = s.Xi;
    settingXp = s.Xp;
    settingXb = s.Xb;
    settingD0i = s.d0i;
    settingD0p = s.d0p;
    settingD0b = s.d0b;
    settingAverageActivity = s.averageActivity;

    stretchLevel = level >= 0 ? std::min(level, vbvSize * 16384.0) : 14336.0 * vbvSize;
    vbvFullness = stretchLevel;
    arrivalAccumulator = 0;
    arrivalAccounted = 0;
    bitsAtLastEnd = 0;
    bitsAtPictureStart = 0;
    R = 0;
    decodeTime = 0;
    nextReferenceDelay = 0;
    minTarget = static_cast<int>(std::floor(bitRate / (8 * frameRate) + 0.5));
    for (float& q : quantiserHistory)
        q = 0;
    lastPHalfQ = lastBHalfQ = averageHalfQ = 6;
    attenuationLevel = 0;
    attenuationShift = 0;
    std::fill(attenuationWeights, attenuationWeights + 64, 1);
    vbvLow = false;
    typeCoded[0] = typeCoded[1] = typeCoded[2] = false;
    for (int t = 0; t < 3; ++t)
        vbrLastBits[t] = vbrLastCode[t] = 0;
    if (rateControlled)
        Initialise();
}

void CVideoRateControl::Initialise()
{
    picturesSinceReset = 0;
    r = settingReaction ? settingReaction : static_cast<int>(std::floor(2 * bitRate / frameRate + 0.5));
    avgAct = settingAverageActivity != 0 ? settingAverageActivity : 1600;
    auto complexity = [&](int setting, double k) {
        return setting ? setting : static_cast<int>((bitRate * 0.1 * k + 57) * (1.0 / 115));
    };
    Xi = complexity(settingXi, 160);
    Xp = complexity(settingXp, 60);
    Xb = complexity(settingXb, 42);
    d0i = settingD0i ? settingD0i : static_cast<int>(std::floor(r * 10.0 / 31 + 0.5));
    d0p = settingD0p ? settingD0p : static_cast<int>(std::floor(r * 10.0 / 31 + 0.5));
    d0b = settingD0b ? settingD0b : static_cast<int>(std::floor(r * 14.0 / 31 + 0.5));
    lastAvgAct[0] = lastAvgAct[1] = lastAvgAct[2] = 0;
}

void CVideoRateControl::BeginGop(int np, int nb, bool codedBefore)
{
    Np = np;
    Nb = nb;
    R = codedBefore ? vbvFullness - 14336.0 * vbvSize : 0;
    R += std::floor(bitRate / frameRate * (np + nb + 1) + 0.5);
    R = std::min(R, (np + nb + 1) * maxBitRate / frameRate + 0.5);
}

double CVideoRateControl::BufferTop() const
{
    // At a constant rate the delay of every picture must fit vbv_delay's 16 bits (0xFFFF says a
    // variable rate): the buffer is held under what arrives in that time.
    return std::min(vbvSize * 16384.0, 64000 * bitRate / 90000);
}

void CVideoRateControl::ResetTargets()
{
    const int s = d0i + d0p + d0b;
    const double free = BufferTop() - vbvFullness;
    if (s < 0) {
        d0i = d0p = static_cast<int>(free * 5 / 17);
        d0b = static_cast<int>(free * 7 / 17);
    } else if (s > 0 && free < s) {
        d0i = static_cast<int>(d0i * free / s);
        d0p = static_cast<int>(d0p * free / s);
        d0b = static_cast<int>(d0b * free / s);
    }
    d = currentType == 1 ? d0i : currentType == 2 ? d0p : d0b;
}

void CVideoRateControl::PictureStart(int type, int* activities, int count, double bitCount)
{
    currentType = type;
    if (type == 1) {
        T = std::floor(R / (1 + Np * double(Xp) / Xi + Nb * double(Xb) / (1.4 * Xi)) + 0.5);
        d = d0i;
        // The start guesses assume a hard first picture and give it under a quarter of the GOP;
        // an easy one coded that coarse would starve every picture predicted from it. Start fine
        // with a larger share; the feedback below and the VBV band rein in an overspender.
        if (!typeCoded[0] && !typeCoded[1] && !typeCoded[2]) {
            d = std::min(d, std::floor(kFirstPictureCode * r / 31.0));
            T *= kFirstPictureShare;
        }
    } else if (type == 2) {
        T = std::floor(R / (Np + Nb * double(Xb) / (1.4 * Xp) + 0.01) + 0.5);
        d = d0p;
    } else {
        T = std::floor(R / (Nb + 1.4 * Np * double(Xp) / Xb + 0.01) + 0.5);
        d = d0b;
    }
    lastTypeAct = lastAvgAct[type - 1];
    T = std::max(T, double(minTarget));
    const double x = std::floor((Np + Nb + 1) / frameRate * bitRate + 0.5);
    if (R <= -x / 4 && d <= -x / 4) {
        Initialise();
        d = (type == 1 ? d0i : type == 2 ? d0p : d0b) * (1.0 / 8);
    }
    bitsAtPictureStart = bitCount;
    totalAct = 0;
    for (int i = 0; i < count; ++i) {
        activities[i] += 1;
        totalAct += activities[i];
    }
    avgAct = totalAct / std::max(count, 1) + 0.5;
    actSum = 0;
    quantiserSum = 0;
    rowFloorScale = 0;
    ++picturesSinceReset;
    if (picturesSinceReset > 30) {
        const double c = std::trunc(std::fabs(avgAct - lastTypeAct));
        // Only while the buffer runs low: the reset rebuilds the virtual buffers from the room left
        // in it, which puts them at coarse quantisers however full the buffer is. Above half full
        // that starved the pictures after every scene cut (and after each I picture of rolling
        // text, where the lines coming in change the activity as much) while the buffer then
        // overflowed into stuffing.
        if ((c > 2 * lastTypeAct || c > 2 * avgAct) && ((type == 1 && c > 3000) || (type == 2 && c > 500)) &&
            vbvFullness < std::trunc(vbvSize * 16384.0 / 2)) {
            ResetTargets();
            picturesSinceReset = 0;
        }
    }
}

int CVideoRateControl::VbvDelay(int type, double bitCount, bool firstOfStretch)
{
    const double frameTicks = 90000 / frameRate;
    double delay = type == 3 ? frameTicks : nextReferenceDelay;
    if (type != 3)
        nextReferenceDelay = frameTicks;
    if (firstOfStretch) {
        vbvFullness = stretchLevel;
        decodeTime = std::trunc(stretchLevel * 90000 / bitRate);
        delay = frameTicks + 0.5;
        stretchStartBits = bitsAtLastEnd;
        stretchPictures = 0;
    }
    vbvFullness -= bitsAtPictureStart - bitsAtLastEnd;
    arrivalAccumulator += delay * bitRate;
    arriving = std::floor((arrivalAccumulator - arrivalAccounted) / 90000);
    arrivalAccounted += arriving * 90000;
    decodeTime += delay;
    // From the buffer's clock, not its running fullness: the stretch's first bit enters at time 0,
    // bits follow at the rate, and picture n is decoded n periods after the first, which waits for
    // the stretch's starting level. The delay runs from the end of the picture start code to its
    // decoding.
    const double decodeTicks = stretchLevel * 90000 / bitRate + stretchPictures * frameTicks;
    ++stretchPictures;
    const double value = std::floor(decodeTicks - (bitCount + 32 - stretchStartBits) * 90000 / bitRate + 0.5);
    if (value < 0)
        return 0;
    if (value > 65534)
        return 0xFFFF;
    return static_cast<int>(value);
}

void CVideoRateControl::VbvBand()
{
    const double B = vbvSize * 16384.0;
    const double high = std::min(B * 63 / 64, BufferTop());
    // The floor of the band: low enough that an I picture may draw the buffer well down (the
    // recode against underflow stays the last guard); 3/8 of it starved every I picture.
    const double low = B / 8;
    const double f = (vbvFullness - B * 7 / 8) * 1024 / (high - low);
    minBits = std::max(0.0, arriving + vbvFullness - high);
    maxBits = vbvFullness - low;
    vbvLow = std::trunc(B / 2) > vbvFullness;
    if (T - d > vbvFullness - B / 2) {
        T = std::trunc(T * (f + 1024) * (1.0 / 1024));
        d = std::trunc(d * (1024 - f) * (1.0 / 1024));
    }
    if (T < minBits)
        T = minBits;
    else if (T > maxBits)
        T = maxBits;
}

int CVideoRateControl::FirstQuantiser() const
{
    const double q = 2 * std::floor(d * 31 / std::max(r, 1) + 0.5);
    return static_cast<int>(std::clamp(q, 2.0, 62.0));
}

int CVideoRateControl::MacroblockQuantiser(int activity, double bitCount)
{
    const double before = actSum;
    actSum += activity;
    const long long dj = static_cast<long long>(
        std::trunc(d + (bitCount - bitsAtPictureStart) - (T * before / std::max(totalAct, 1.0) + 0.5)));
    const long long q = (16LL * 31 * std::clamp(dj, -(1LL << 40), 1LL << 40) + r / 2) / std::max(r, 1);
    int mquant = static_cast<int>(std::clamp(((16 * q + 127) >> 7) & ~1LL, -2LL, 64LL));
    if (mpeg1 && mquant <= 3)
        mquant = 4;
    // Virtual buffers never stay positive, so without this a B picture (predicted, never a
    // reference) could come out finer than the P pictures it leans on. (Lifting it where the buffer
    // would overflow turns its stuffing into coefficients, but TM5's split then starves the next I
    // and P pictures: 0.7 dB lost on a scrolling cellular automaton.)
    if (currentType == 3)
        mquant = std::max(mquant, static_cast<int>(lastPHalfQ * 2 * kBQuantiserRatio + 1) & ~1);
    // An I picture no coarser than the P pictures before it: every picture of its GOP leans on it.
    // (The complexities take an I picture coded fine as a cheap one, and its next target came out
    // so small that it was coded coarser than the P pictures around it.) Where its buffer would
    // not hold it, the slice floor below still raises it.
    if (currentType == 1 && typeCoded[1])
        mquant = std::min(mquant, std::max(mpeg1 ? 4 : 2, static_cast<int>(lastPHalfQ * 2 + 1) & ~1));
    mquant = std::clamp(std::max(mquant, rowFloorScale), 2, 62);
    quantiserSum += mquant;
    return mquant;
}

void CVideoRateControl::PictureEnd(BitWriter& bits, int type, int macroblocks, int codedCount)
{
    bits.AlignToByte();
    double actual = bits.BitCount() - bitsAtPictureStart;
    double stuffed = 0;
    if (actual < minBits) {
        stuffed = std::trunc(minBits - actual);
        bits.PutZeroBytes(static_cast<int>(stuffed));
        actual = bits.BitCount() - bitsAtPictureStart;
    }
    vbvFullness += arriving - actual;
    R -= actual;
    // A type whose pictures cannot spend their target (the B floor) would run its virtual buffer
    // down without end; beyond the real buffer's size it means nothing more.
    const double bound = vbvSize * 16384.0;
    d = std::clamp(d + actual - T, -bound, bound);
    const double avgQ = double(quantiserSum) / std::max(macroblocks, 1);
    // An overspent picture leaves its type's buffer positive, so the next one of the type pays it
    // back; forgiven, the overspending of every picture came out of the last ones of the GOP.
    if (avgQ > 4 && d > 0 && stuffed > 1000)
        ResetTargets();
    // A stuffed picture spent all the buffer let it keep: it owes nothing. Carried on, a positive
    // buffer holds every later picture at a coarse quantiser while the buffer stuffs each of them.
    if (stuffed > 0 && d > 0)
        d = 0;
    int X = static_cast<int>(std::min(2e9, std::floor(quantiserSum * 0.5 / std::max(macroblocks, 1) * (actual * 0.1) + 0.5)));
    if (X == 0)
        X = 100;
    if (type == 1) {
        Xi = X;
        d0i = static_cast<int>(d);
    } else if (type == 2) {
        Xp = X;
        d0p = static_cast<int>(d);
        --Np;
    } else {
        Xb = X;
        d0b = static_cast<int>(d);
        --Nb;
    }
    lastAvgAct[type - 1] = avgAct;
    // A type not coded since the start takes, instead of its guess, the buffer that gives the
    // quantiser this picture came out at (a B picture the step coarser it keeps to). The buffer
    // this picture left is no such measure: after the first picture's large share it lies far
    // below, and the first P picture then spent twice its target at the finest quantiser, which
    // the pictures after it paid for at the coarsest.
    const double sameQuantiser = std::floor(avgQ * 0.5 * r / 31.0);
    if (!typeCoded[1] && type != 2)
        d0p = static_cast<int>(sameQuantiser);
    if (!typeCoded[2] && type != 3)
        d0b = static_cast<int>(sameQuantiser * kBQuantiserRatio);
    typeCoded[type - 1] = true;
    quantiserHistory[codedCount % 10] = static_cast<float>(avgQ * 0.5);
    float sum = 0;
    for (float q : quantiserHistory)
        sum += q;
    averageHalfQ = sum / static_cast<float>(std::min(codedCount + 1, 10));
    if (type == 2)
        lastPHalfQ = static_cast<float>(avgQ * 0.5);
    else if (type == 3)
        lastBHalfQ = static_cast<float>(avgQ * 0.5);
    bitsAtLastEnd = bits.BitCount();
}

int CVideoRateControl::FixedQuantiserCode(int code, int type)
{
    if (type == 3)
        return std::min(31, code + (code + 2) / 4);
    return code;
}

int CVideoRateControl::VbrPictureStart(int type, int fixedCode, double fullness, double bitCount)
{
    vbrStart = bitCount;
    vbrBudget = std::max(0.0, fullness * kVbrShare[type - 1]);
    const double lastBits = vbrLastBits[type - 1];
    const double lastCode = vbrLastCode[type - 1];
    if (lastBits <= 0 || lastCode <= 0)
        return fixedCode;
    // Sizes go roughly as the inverse of the quantiser; a picture like the last of its type.
    const double expected = lastBits * lastCode / fixedCode;
    if (expected <= vbrBudget)
        return fixedCode;
    return static_cast<int>(std::clamp(std::ceil(fixedCode * expected / std::max(vbrBudget, 1.0)), double(fixedCode), 31.0));
}

void CVideoRateControl::VbrPictureEnd(int type, double bits, double averageCode)
{
    vbrLastBits[type - 1] = bits;
    vbrLastCode[type - 1] = averageCode;
}

int CVideoRateControl::RowCode(int code, int least, double spent, double done, double budget)
{
    if (done <= 0.05 || done >= 1)
        return code;
    const double left = budget - spent;
    const double expected = spent * (1 - done) / done;
    if (left <= 0)
        return 31;
    if (expected > left)
        return static_cast<int>(std::min(31.0, std::ceil(code * expected / left)));
    if (code > least && expected < 0.6 * left)
        return std::max(least, static_cast<int>(std::floor(code * expected / (0.8 * left))));
    return code;
}

void CVideoRateControl::ChooseAttenuation(int type)
{
    int b = type == 1   ? static_cast<int>(averageHalfQ)
            : type == 2 ? static_cast<int>((averageHalfQ + lastPHalfQ) * 0.5f)
                        : static_cast<int>((averageHalfQ + lastBHalfQ) * 0.5f);
    // Only a buffer running low attenuates: a quantiser that stays high already costs detail, and
    // taking more from every block on top of it lost up to 0.7 dB against plain quantisation.
    attenuationLevel = vbvLow ? 23 - b / 2 : 0;
    if (attenuationLevel == 0) {
        std::fill(attenuationWeights, attenuationWeights + 64, 1);
        attenuationShift = 0;
    } else if (type == 2) {
        for (int i = 0; i < 64; ++i)
            attenuationWeights[i] = 16 - i / 8 - i % 8;
        attenuationShift = 4;
    } else if (type == 3) {
        for (int i = 0; i < 64; ++i)
            attenuationWeights[i] = std::max(0, 8 - i / 8 - i % 8);
        attenuationShift = 3;
    }
}

void CVideoRateControl::Attenuate(int16_t* block) const
{
    for (int i = 0; i < 64; ++i)
        block[i] = static_cast<int16_t>((block[i] * attenuationWeights[i]) >> attenuationShift);
}
