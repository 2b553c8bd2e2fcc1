#include "Platform/base/TerminationSignals.h"

#include <atomic>
#include <csignal>

namespace {

// Lock-free, so the handler may touch them.
std::atomic<int> g_sent{0};
std::atomic<int> g_taken{0};
std::atomic<int> g_exitWork{0};
volatile std::sig_atomic_t g_lastSignal = 0;

static_assert(std::atomic<int>::is_always_lock_free);

} // namespace

void NoteTerminationSignal(int signal)
{
    g_lastSignal = signal;
    g_sent.fetch_add(1);
}

bool TerminationSignalPending() { return g_taken.load() < g_sent.load(); }

void TakeTerminationSignals() { g_taken.store(g_sent.load()); }

int LastTerminationSignal() { return static_cast<int>(g_lastSignal); }

int TerminationSignalsSent() { return g_sent.load(); }

int TerminationSignalsTaken() { return g_taken.load(); }

CExitWork::CExitWork() { g_exitWork.fetch_add(1); }

CExitWork::~CExitWork() { g_exitWork.fetch_sub(1); }

bool ExitWorkRunning() { return g_exitWork.load() > 0; }
