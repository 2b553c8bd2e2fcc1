#include "Main/ui/dialogs/NameEntryServices.h"

namespace {

INameEntryServices* g_services = nullptr;

} // namespace

void SetNameEntryServices(INameEntryServices* services) { g_services = services; }

INameEntryServices* GetNameEntryServices() { return g_services; }
