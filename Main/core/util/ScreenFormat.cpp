#include "Main/core/util/ScreenFormat.h"

namespace {

ScreenFormatSource g_source = nullptr;

} // namespace

void SetScreenFormatSource(ScreenFormatSource source) { g_source = source; }

SScreenFormat GetScreenFormat() { return g_source ? g_source() : SScreenFormat{}; }
