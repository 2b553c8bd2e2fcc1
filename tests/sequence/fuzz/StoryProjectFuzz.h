#pragma once

// The storyboard project reader on any bytes: it never reads past them, and after a failed load the
// storyboard it was given is exactly as before. 0, or 1 when the storyboard was disturbed.

#include <cstddef>
#include <cstdint>

int FuzzStoryProject(const std::uint8_t* data, std::size_t size);
