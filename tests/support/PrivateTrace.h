#pragma once

// Sends the trace of a test program into a private file for the whole run, so that tests that
// trace (damaged files, refused operations) leave the user's data folder alone. Including this
// header is enough; the file goes with the program's temporary folder.

#include "Main/core/io/Trace.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

class CPrivateTrace : public ::testing::Environment
{
public:
    void SetUp() override { Use(); }

    // Sends the trace here again after a test that named its own file.
    void Use() const { SetTraceFile(m_folder.Path("trace.txt").c_str()); }

    // What was traced so far.
    std::string Text() const { return CTempFolder::Get(m_folder.Path("trace.txt")); }

private:
    CTempFolder m_folder;
};

inline CPrivateTrace* const g_privateTrace =
    static_cast<CPrivateTrace*>(::testing::AddGlobalTestEnvironment(new CPrivateTrace));
