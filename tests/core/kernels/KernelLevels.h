#pragma once

// Helpers shared by the kernel tests: the levels this processor can run, a reproducible random
// source, and a first-difference report for comparing a level's output with plain.

#include "tests/support/FirstDifference.h"
#include "tests/support/TestSeed.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// The levels whose table entries this processor can execute (plain always).
std::vector<int> RunnableLevels();
const char* LevelName(int level);

std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n);
