#pragma once

// The company word in the program's own texts and folder names.

// Formats the company word "Dravisk" into a text with one "%s"; the result lives in a shared
// buffer until the next call.
const char* FormatWithCompanyName(const char* format);
