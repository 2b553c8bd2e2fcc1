/*
 * Counts open holds in one plain integer, so nested scopes hold until the last closes.
 */
#include "Platform/ui/windows/SignalCloseHold.h"

namespace {

int g_holds = 0;

} // namespace

CSignalCloseHold::CSignalCloseHold() { ++g_holds; }

CSignalCloseHold::~CSignalCloseHold() { --g_holds; }

bool CSignalCloseHold::Held() { return g_holds > 0; }
