#pragma once

// Helpers shared by the kernel tests: the levels this processor can run, a reproducible random
// source, and a first-difference report for comparing a level's output with plain.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// The levels whose table entries this processor can execute (plain always).
std::vector<int> RunnableLevels();
const char* LevelName(int level);

// Seed from TAVELOR_TEST_SEED when set, else a fixed one; tests put it in their trace.
uint32_t TestSeed();

std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n);

// "" when equal, else the first differing index and both values.
template <class T>
std::string FirstDifference(const std::vector<T>& expected, const std::vector<T>& actual)
{
    if (expected.size() != actual.size())
        return "sizes differ: " + std::to_string(expected.size()) + " and " + std::to_string(actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != actual[i])
            return "index " + std::to_string(i) + ": plain " + std::to_string(+expected[i]) + ", level " +
                   std::to_string(+actual[i]);
    return "";
}
