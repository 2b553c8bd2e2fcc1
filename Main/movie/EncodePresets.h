#pragma once

// The encoder's preset questions that other subsystems ask before they choose an output.

// Whether MPEG-2 of this size and sampling rate fits the DVD preset unchanged: 48000 Hz with
// 352 x 240, 352 x 480, 352 x 288, 352 x 576, 704 x 480, 704 x 576, 720 x 480 or 720 x 576.
// Called by the movie encoder's front end once it lands.
bool IsDvdCompatibleFormat(int width, int height, int sampleRate);
