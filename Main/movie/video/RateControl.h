#pragma once

// The video coder's rate control: per-GOP budget, complexities and virtual buffers per picture
// type, a bit target spread over the macroblocks by activity, a VBV band around the target,
// stuffing against overflow, target resets, coefficient attenuation, and the vbv_delay of every
// picture header. Fields are public so the coder and its tests can read the model.

#include <cstdint>

struct MpegEncoderSettings;
class BitWriter;

class CVideoRateControl
{
public:
    // At every start of coding: the VBV model and, when rate controlled, the initial values.
    void Start(const MpegEncoderSettings& settings);
    void Initialise();
    // At every I picture: np P and nb B pictures in the new GOP.
    void BeginGop(int np, int nb, bool codedBefore);
    // After motion estimation: the picture's target and activities (activities[i] = variance + 1
    // on return). type 1 I, 2 P, 3 B.
    void PictureStart(int type, int* activities, int count, double bitCount);
    // vbv_delay of the picture header being written now; also advances the VBV model.
    int VbvDelay(int type, double bitCount, bool firstOfStretch);
    // After the picture header.
    void VbvBand();
    int FirstQuantiser() const;
    // Quantiser of the macroblock k (in raster order) with that activity.
    int MacroblockQuantiser(int activity, double bitCount);
    // After the last macroblock: stuffing, model update, complexities. codedCount as in the loop.
    void PictureEnd(BitWriter& bits, int type, int macroblocks, int codedCount);
    // Before the DCT of a picture: the attenuation of its coefficients.
    void ChooseAttenuation(int type);
    bool Attenuates() const { return vbvLow || attenuationLevel != 0; }
    void Attenuate(int16_t* block) const;

    // Settings copied at Start.
    bool rateControlled = false;
    bool mpeg1 = false;
    double bitRate = 0;
    double maxBitRate = 0;
    double frameRate = 25;
    int vbvSize = 0;
    int settingReaction = 0, settingXi = 0, settingXp = 0, settingXb = 0;
    int settingD0i = 0, settingD0p = 0, settingD0b = 0;
    double settingAverageActivity = 0;

    double R = 0;
    int Np = 0, Nb = 0;
    int Xi = 0, Xp = 0, Xb = 0;
    int d0i = 0, d0p = 0, d0b = 0;
    double d = 0;
    int r = 0;
    double T = 0;
    double bitsAtPictureStart = 0;
    double bitsAtLastEnd = 0;
    double avgAct = 0;
    double totalAct = 0;
    double actSum = 0;
    double lastTypeAct = 0;
    double vbvFullness = 0;
    double arriving = 0;
    double arrivalAccumulator = 0;
    double arrivalAccounted = 0;
    int minTarget = 0;
    double lastAvgAct[3] = {};
    int picturesSinceReset = 0;
    int quantiserSum = 0;
    bool vbvLow = false;
    float quantiserHistory[10] = {};
    float lastPHalfQ = 6, lastBHalfQ = 6, averageHalfQ = 6;
    int attenuationLevel = 0;
    int attenuationShift = 0;
    int attenuationWeights[64] = {};
    double decodeTime = 0;
    double nextReferenceDelay = 0;
    double minBits = 0, maxBits = 0;
    int currentType = 1;
    bool typeCoded[3] = {}; // since the start of coding
    // The first picture's quantiser code at most and its target against the start guess; the B
    // quantiser against the last P's.
    static constexpr double kFirstPictureCode = 3;
    static constexpr double kFirstPictureShare = 1.6;
    static constexpr double kBQuantiserRatio = 1.2;

private:
    void ResetTargets();
};
