#pragma once

// Which property texts a text search must make (the formats are in MediaFileInfo.cpp, beside
// CMediaFileInfo::GetPropertyText, which this follows).

#include <string_view>

struct LanguageModule;

// Whether the text GetPropertyText gives with flag 0 can hold the needle (lowered; the text's ASCII
// case ignored) for some media: false only for the properties written in numbers and a few fixed
// bytes (sizes, dates, durations, dimensions, ages) when the needle has another byte, so that a
// search need not make their texts.
bool PropertyTextCanHold(int id, std::string_view loweredNeedle, LanguageModule* resource);
