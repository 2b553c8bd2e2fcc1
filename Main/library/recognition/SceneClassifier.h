#pragma once

// The five scene models of the scene library (lawn, flower, beach, sky, room), loaded from the
// folder "DAT" of the program folder, and the test of a small picture against them. A model that
// did not load (its file missing, or the library unbound) is never tested. One thread at a time;
// the calls into the library take the recognition lock.

#include <string>

class CYUV;

// Analysis flags (the option SearchFaceOption, default 127): which searches a picture gets.
enum eAnalysisFlags : int
{
    eAnalyseFaces = 3,
    eSceneSky = 4,
    eSceneLawn = 8,
    eSceneBeach = 16,
    eSceneFlower = 32,
    eSceneRoom = 64,
};

class CSceneClassifier
{
public:
    // Loads the five models from the program folder's "DAT", or from `modelFolder` when given.
    explicit CSceneClassifier(const char* modelFolder = nullptr);
    // Frees every model that loaded.
    ~CSceneClassifier();
    CSceneClassifier(const CSceneClassifier&) = delete;
    CSceneClassifier& operator=(const CSceneClassifier&) = delete;

    // Prepares the picture once and tests the models whose flag is set, in the order lawn, flower,
    // beach, sky, room: the flag of the first that accepts it (eScene...), or -1 when none does.
    int Classify(CYUV* picture, int flags);

    // Model handles, 0 when a model did not load.
    unsigned long flower = 0;
    unsigned long sky = 0;
    unsigned long room = 0;
    unsigned long lawn = 0;
    unsigned long beach = 0;
};
