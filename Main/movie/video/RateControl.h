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
    // At every start of coding: the VBV model and, when rate controlled, the initial values. The
    // buffer holds `level` bits when the stretch's first picture is decoded: what copied pictures
    // before it left there, or (below 0) 7/8 of it at the stream's start.
    void Start(const MpegEncoderSettings& settings, double level = -1);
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
    // The quantiser code of a picture of that type in a fixed-quantiser stream of that code: B
    // pictures coarser than I and P, as detail kept in a reference is kept again by every picture
    // predicted from it, while a B picture's loss ends with it. (An I picture finer than the P
    // pictures after it makes each of them code the difference again on a still scene.)
    static int FixedQuantiserCode(int code, int type);
    // The fixed-quantiser kinds (variable rate, the buffer filled at the peak rate): before a
    // picture, its budget in bits (a share of the buffer's fullness, which holds a picture
    // that would empty the buffer away from its limit) and its first quantiser code, the fixed
    // code or coarser when the last picture of the type, scaled to it, would not fit the budget.
    int VbrPictureStart(int type, int fixedCode, double fullness, double bitCount);
    // After the picture: its size in bits and its average quantiser code, for the next prediction.
    void VbrPictureEnd(int type, double bits, double averageCode);
    // The code of a slice: the picture's code, raised when what the slices so far spent, carried
    // over the rest of the picture (`done` of it, by rows or by activity), would pass `budget`,
    // and lowered back towards `least` when far under it.
    static int RowCode(int code, int least, double spent, double done, double budget);
    // The virtual buffers of every type taken again from the room left in the VBV buffer (after a
    // sudden change of activity while the buffer runs low, and after a picture stuffed at a
    // coarse quantiser); the current picture's d follows its type.
    void ResetTargets();
    // Before the DCT of a picture: the attenuation of its coefficients.
    void ChooseAttenuation(int type);
    bool Attenuates() const { return vbvLow || attenuationLevel != 0; }
    void Attenuate(int16_t* block) const;

    // Units: bits are bits of the video elementary stream as the bit writer counts them; ticks are
    // the 90 kHz system clock of vbv_delay (ISO/IEC 13818-2, 6.3.9); a quantiser "code" is
    // quantiser_scale_code (1..31) and a "scale" the linear quantiser_scale, twice the code
    // (2..62); an activity is a macroblock's sum of squared differences over its 256 luma samples,
    // from their mean (intra) or from the prediction (the motion search's choice), plus 1. The
    // budget, complexities and virtual buffers follow MPEG-2 Test Model 5's rate control (steps 1
    // and 2; its step 3 is replaced by spreading the target over the macroblocks by activity), with
    // Kp = 1 and Kb = 1.4; the VBV model follows 13818-2 Annex C.

    // Copied from the settings at Start. The stream is rate controlled (else a fixed quantiser) and
    // MPEG-1 (where a macroblock quantiser scale below 4 is taken as 4).
    bool rateControlled = false;
    bool mpeg1 = false;
    // bit_rate and the kind's ceiling, in bits a second; pictures a second (30000/1001 for NTSC).
    double bitRate = 0;
    double maxBitRate = 0;
    double frameRate = 25;
    // vbv_buffer_size of the sequence header: units of 16384 bits.
    int vbvSize = 0;
    // Start values the settings may give instead of Test Model 5's (0 takes the model's):
    // reaction parameter r and initial virtual buffers d0 in bits, complexities X in the unit of
    // Xi below, the average activity in activity units.
    int settingReaction = 0, settingXi = 0, settingXp = 0, settingXb = 0;
    int settingD0i = 0, settingD0p = 0, settingD0b = 0;
    double settingAverageActivity = 0;

    // Test Model 5, step 1 (bit allocation): R the bits left for the rest of the GOP; Np, Nb the P
    // and B pictures left in it; Xi, Xp, Xb each type's complexity, the average quantiser code
    // times the bits of the last picture of that type, divided by 10 to stay in an int (the model's
    // start values 160, 60 and 42 x bit_rate / 115 come out a tenth of the model's too).
    double R = 0;
    int Np = 0, Nb = 0;
    int Xi = 0, Xp = 0, Xb = 0;
    // Step 2 (rate control): each type's virtual buffer fullness at the start of its next picture,
    // in bits (start values 10 r / 31, 10 r / 31 and Kb x 10 r / 31); d the current picture's.
    int d0i = 0, d0p = 0, d0b = 0;
    double d = 0;
    // The reaction parameter, in bits (2 x bit_rate / picture rate unless the settings give it).
    int r = 0;
    // The current picture's target, in bits.
    double T = 0;
    // The bit writer's count when the current picture started and when the last one ended, in bits.
    double bitsAtPictureStart = 0;
    double bitsAtLastEnd = 0;
    // Activities: the current picture's average (rounded up by 0.5) and total, the total of the
    // macroblocks coded so far in it, and the average of the last picture of the current type.
    double avgAct = 0;
    double totalAct = 0;
    double actSum = 0;
    double lastTypeAct = 0;
    // The VBV model (Annex C): the decoder's buffer fullness in bits, the bits that arrive while
    // the current picture is decoded, and the arrival kept exactly as bits x ticks so that no
    // rounding accumulates: everything that arrived and the part already counted into the buffer.
    double vbvFullness = 0;
    double arriving = 0;
    double arrivalAccumulator = 0;
    double arrivalAccounted = 0;
    // The smallest target of a picture, bit_rate / (8 x picture rate) bits, as step 1 has it.
    int minTarget = 0;
    // The average activity of the last picture of each type I, P, B.
    double lastAvgAct[3] = {};
    // Pictures since the targets were last reset for a change of scene (a reset waits 30).
    int picturesSinceReset = 0;
    // The sum of the current picture's macroblock quantisers, as scales.
    int quantiserSum = 0;
    // The least scale of the current slice, raised when the picture would pass its VBV band (0 none).
    int rowFloorScale = 0;
    // The VBV buffer is under half full: coefficients are attenuated whatever the quantiser.
    bool vbvLow = false;
    // The average quantiser code of the last ten pictures, in a ring indexed by coded picture.
    float quantiserHistory[10] = {};
    // The average quantiser code of the last P and the last B picture, and of the ring above.
    float lastPHalfQ = 6, lastBHalfQ = 6, averageHalfQ = 6;
    // The coefficient attenuation of the current picture: its level (0 none, else 23 - code / 2
    // of the quantiser code it is chosen from), and each coefficient's weight in raster order,
    // multiplied and then shifted right by attenuationShift bits.
    int attenuationLevel = 0;
    int attenuationShift = 0;
    int attenuationWeights[64] = {};
    // In ticks: the current picture's decoding time from the start of the stretch (the first one
    // waits until 7/8 of the buffer has arrived), and the time from the picture before to the next
    // I or P picture's decoding (0 until one was coded, then one picture period; a B picture always
    // takes one period).
    double decodeTime = 0;
    double nextReferenceDelay = 0;
    // Where the current stretch of coding began in the bit count, and its pictures so far; the
    // buffer's level when its first picture is decoded.
    double stretchStartBits = 0;
    double stretchLevel = 0;
    int stretchPictures = 0;
    // The VBV band of the current picture's size, in bits: stuffing brings it up to minBits (the
    // buffer would overflow), and the target is held under maxBits (it would underflow).
    double minBits = 0, maxBits = 0;
    // The current picture's type: 1 I, 2 P, 3 B.
    int currentType = 1;
    bool typeCoded[3] = {}; // by type I, P, B: coded since the start of coding
    // The first picture's quantiser code at most and its target against the start guess; the B
    // quantiser against the last P's. Chosen by measure on this coder, not taken from the model.
    static constexpr double kFirstPictureCode = 3;
    static constexpr double kFirstPictureShare = 1.6;
    static constexpr double kBQuantiserRatio = 1.2;
    // The variable-rate kinds: the current picture's budget and its start in bits, and by type I,
    // P, B the last picture's size in bits and average quantiser code (0: none coded yet).
    double vbrBudget = 0;
    double vbrStart = 0;
    double vbrLastBits[3] = {};
    double vbrLastCode[3] = {};
    // The share of the buffer's fullness a picture of each type may take (an I picture nearly all:
    // held to less, a still scene's I comes out coarser and every P after it codes the difference).
    static constexpr double kVbrShare[3] = {0.95, 0.6, 0.45};

private:
    // The most the buffer may hold: its size, or less where vbv_delay could not say the wait.
    double BufferTop() const;
};
