#pragma once

// Music files chosen in the open-file dialog, taken one at a time under a progress window; the
// slideshow's options and the storyboard editor's music pane import this way.

#include "Main/core/text/StringSplit.h"

#include <functional>
#include <string>

struct HWND__;

// Hands each chosen file to `add` in order under a progress window over the owner ("Importing
// music"); its Cancel stops before the next file.
void ImportMusicFiles(HWND__* owner, const CStringArray& chosen, const std::function<void(const std::string&)>& add);
