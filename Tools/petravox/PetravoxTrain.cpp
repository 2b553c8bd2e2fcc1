// The scene-model trainer: makes the five models from the labelled pictures of the picture list
// with the library's own ObjectTrain and ObjectSave, and scores the held-out pictures against them.
//
//   petravox_train train LIST FOLDER   writes lawn.dat, flower.dat, beach.dat, sky.dat, room.dat
//   petravox_train check LIST FOLDER   prints, per model, how many held-out pictures it accepts

#include "Components/Petravox/Petravox.h"
#include "Tools/petravox/SceneModels.h"
#include "Tools/petravox/TrainingPictures.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

// Pictures are decoded at this size before views are cut: enough detail for the 80 x 80 analysis size.
constexpr int kDecodeSide = 320;

// Decodes the pictures of one set on a few threads; the library itself is used from one thread only.
std::vector<SRgbPicture> DecodeAll(const std::vector<const SPictureEntry*>& entries)
{
    std::vector<SRgbPicture> pictures(entries.size());
    const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    std::vector<std::future<void>> jobs;
    for (size_t w = 0; w < workers; ++w)
        jobs.push_back(std::async(std::launch::async, [&, w] {
            for (size_t i = w; i < entries.size(); i += workers)
                pictures[i] = DecodePicture(entries[i]->path, kDecodeSide);
        }));
    for (auto& job : jobs)
        job.get();
    return pictures;
}

std::vector<const SPictureEntry*> EntriesOfSet(const std::vector<SPictureEntry>& entries, const std::string& set)
{
    std::vector<const SPictureEntry*> chosen;
    for (const SPictureEntry& entry : entries)
        if (entry.set == set)
            chosen.push_back(&entry);
    return chosen;
}

std::string ModelPath(const std::string& folder, const SSceneModel& scene)
{
    return (std::filesystem::path(folder) / std::string(scene.file)).string();
}

int Train(const std::vector<SPictureEntry>& list, const std::string& folder)
{
    const std::vector<const SPictureEntry*> entries = EntriesOfSet(list, "train");
    const std::vector<SRgbPicture> pictures = DecodeAll(entries);
    std::vector<std::vector<std::unique_ptr<CYUV>>> views(pictures.size());
    for (size_t i = 0; i < pictures.size(); ++i)
        for (const SRgbPicture& view : TrainingViews(pictures[i]))
            if (auto yuv = AnalysisPicture(view))
                views[i].push_back(std::move(yuv));

    std::filesystem::create_directories(folder);
    for (const SSceneModel& scene : kSceneModels) {
        std::string path = ModelPath(folder, scene);
        const unsigned long model =
            ObjectInit(path.data(), scene.waveletGrid, scene.colorGrid, scene.style, scene.threshold, 0);
        if (!model) {
            std::fprintf(stderr, "petravox_train: cannot create the model %s\n", path.c_str());
            return 1;
        }
        int positives = 0, negatives = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            const int label = entries[i]->Shows(scene.label) ? 1 : 0;
            (label ? positives : negatives) += 1;
            for (const auto& view : views[i])
                ObjectTrain(model, view.get(), label);
        }
        ObjectSave(model);
        ObjectEnd(model);
        // ObjectSave reports nothing: check that the file is there and whole by loading it back.
        const unsigned long check =
            ObjectInit(path.data(), scene.waveletGrid, scene.colorGrid, scene.style, scene.threshold, 1);
        if (!check) {
            std::fprintf(stderr, "petravox_train: could not write %s\n", path.c_str());
            return 1;
        }
        ObjectEnd(check);
        std::printf("%-10s %2d pictures of the scene, %2d others, %zu views each\n", std::string(scene.file).c_str(),
                    positives, negatives, views.empty() ? size_t{0} : views[0].size());
    }
    return 0;
}

int Check(const std::vector<SPictureEntry>& list, const std::string& folder)
{
    const std::vector<const SPictureEntry*> entries = EntriesOfSet(list, "test");
    const std::vector<SRgbPicture> pictures = DecodeAll(entries);
    std::vector<unsigned long> models;
    for (const SSceneModel& scene : kSceneModels) {
        std::string path = ModelPath(folder, scene);
        models.push_back(
            ObjectInit(path.data(), scene.waveletGrid, scene.colorGrid, scene.style, scene.threshold, 1));
        if (!models.back()) {
            std::fprintf(stderr, "petravox_train: cannot load %s\n", path.c_str());
            return 1;
        }
    }
    struct SCounts {
        int scene = 0, accepted = 0, others = 0, falselyAccepted = 0;
    };
    std::vector<SCounts> counts(kSceneModels.size());
    std::printf("Held-out pictures (answer of each model; 'first' is the program's answer, the first model "
                "to accept in the order lawn, flower, beach, sky, room):\n");
    for (size_t i = 0; i < entries.size(); ++i) {
        auto yuv = AnalysisPicture(pictures[i]);
        if (!yuv || !ObjectCheck2Init(models[0], yuv.get())) {
            std::printf("  %s: refused\n", entries[i]->path.c_str());
            continue;
        }
        std::string answers, first = "-";
        for (size_t m = 0; m < kSceneModels.size(); ++m) {
            const bool accepted = ObjectCheck2(models[m], 1) != 0;
            const bool shows = entries[i]->Shows(kSceneModels[m].label);
            SCounts& c = counts[m];
            if (shows) {
                ++c.scene;
                c.accepted += accepted;
            } else {
                ++c.others;
                c.falselyAccepted += accepted;
            }
            if (accepted) {
                answers += std::string(answers.empty() ? "" : ",") + std::string(kSceneModels[m].label);
                if (first == "-")
                    first = kSceneModels[m].label;
            }
        }
        ObjectCheck2End();
        std::string labels;
        for (const std::string& label : entries[i]->labels)
            labels += (labels.empty() ? "" : ",") + label;
        std::printf("  %-60s %-12s %dx%d accepted by: %-20s first: %s\n", entries[i]->path.c_str(), labels.c_str(),
                    yuv->width, yuv->height, answers.empty() ? "-" : answers.c_str(), first.c_str());
    }
    for (unsigned long model : models)
        ObjectEnd(model);

    std::printf("\n| model | scene pictures | accepted | acceptance | other pictures | accepted | false acceptance |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (size_t m = 0; m < kSceneModels.size(); ++m) {
        const SCounts& c = counts[m];
        auto percent = [](int part, int whole) { return whole ? 100.0 * part / whole : 0.0; };
        std::printf("| %s | %d | %d | %.0f%% | %d | %d | %.0f%% |\n", std::string(kSceneModels[m].file).c_str(),
                    c.scene, c.accepted, percent(c.accepted, c.scene), c.others, c.falselyAccepted,
                    percent(c.falselyAccepted, c.others));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || (std::string(argv[1]) != "train" && std::string(argv[1]) != "check")) {
        std::fprintf(stderr, "usage: petravox_train train|check PICTURE-LIST MODEL-FOLDER\n");
        return 2;
    }
    try {
        const std::vector<SPictureEntry> list = ReadPictureList(argv[2]);
        return std::string(argv[1]) == "train" ? Train(list, argv[3]) : Check(list, argv[3]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "petravox_train: %s\n", error.what());
        return 1;
    }
}
