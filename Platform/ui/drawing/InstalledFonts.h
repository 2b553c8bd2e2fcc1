#pragma once

// The fonts installed on the system, as its font index (fontconfig) lists them.

#include <string>
#include <vector>

struct SInstalledFont
{
    // The family names the face's file gives: one for each language it names its family in.
    std::vector<std::string> families;
    // Whether the face has characters. The index opened every face with FreeType when it was built,
    // so a face with characters is one the text drawing can open.
    bool hasCharacters = false;
};

// Every face of the index, in its order, read from the index alone (no font file is opened); empty
// when there is no index. Any thread.
std::vector<SInstalledFont> ListInstalledFonts();
