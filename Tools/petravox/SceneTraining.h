#pragma once

// Training one scene model so that its fixed threshold falls where it should.
//
// A model's score is a sum of log-likelihood ratios with no term of its own for the odds of the
// scene: the threshold stands for it. The class histograms are normalised, so the pictures alone
// put the score of pictures without the scene around zero (their top few per cent at 10 to 45),
// whatever the threshold. The trainer therefore also writes the model's offset: the totals of the
// class-0 histograms are the views counted times a factor f, which lowers every class-0 probability
// by f and raises each term by up to ln f. ln f (in steps of 1/20) is the one at which the share of
// the scene's training pictures that reach the threshold most exceeds the share of the others that
// do, with at most kFalseAcceptanceTarget of the others; each picture is scored by a model trained
// without its fifth of the pictures.

#include "Main/core/image/Yuv.h"
#include "Tools/petravox/SceneModels.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CObjectModel;
class CPreparedPicture;

inline constexpr double kFalseAcceptanceTarget = 0.02;
inline constexpr int kCalibrationFolds = 5;
inline constexpr int kOffsetStepsPerUnit = 20; // steps of ln f
inline constexpr int kLowestOffsetStep = -60;
inline constexpr int kHighestOffsetStep = 100;

// One training picture: its views (what ObjectTrain gets) and the whole picture prepared as the
// program prepares it (what the calibration scores; null when the features refuse it).
struct STrainingPicture {
    std::vector<std::unique_ptr<CYUV>> views;
    std::unique_ptr<CPreparedPicture> whole;

    STrainingPicture();
    STrainingPicture(STrainingPicture&&) noexcept;
    STrainingPicture& operator=(STrainingPicture&&) noexcept;
    ~STrainingPicture();
};

// Prepares a picture for scoring; null when the features refuse it (under 8 x 8).
std::unique_ptr<CPreparedPicture> PreparePicture(CYUV& picture);

struct SCalibration {
    int offsetStep = 0; // ln f = offsetStep / kOffsetStepsPerUnit
    int scene = 0, accepted = 0, others = 0, falselyAccepted = 0; // out of fold, at that offset
};

// Multiplies the total of every class-0 histogram of a model file by f = exp(step / 20), rounded.
void ScaleClassZeroTotals(std::span<uint8_t> file, int waveletGrid, int colorGrid, int step);

// A scene model from the bytes of its file, and the score of a prepared picture against it, as
// ObjectCheck2 computes it (the picture is accepted when the score reaches the threshold).
std::unique_ptr<CObjectModel> LoadSceneModel(std::span<const uint8_t> file, const SSceneModel& scene);
long double SceneScore(const CObjectModel& model, CPreparedPicture& picture);

// Trains the scene's model on all the pictures (shows[i]: picture i shows the scene), calibrated as
// above, and writes it to path (path + ".part" serves the folds). Throws std::runtime_error when a
// file cannot be written or a class gets more views than a histogram bin can count.
SCalibration TrainScene(const SSceneModel& scene, std::span<STrainingPicture> pictures, const std::vector<bool>& shows,
                        const std::string& path);
