#pragma once

// The termination signals (SIGTERM, SIGINT, SIGHUP) the program was sent and whether its UI thread
// has taken them yet, and whether the program is in its exit work (the frame's end, the last save,
// the release), which a signal must never cut short. The window layer installs the handlers and
// takes the signals; waits for helper programs look here so that a signal is never kept waiting
// behind them. Any thread.

// From the signal handler: counts the signal (async-signal-safe).
void NoteTerminationSignal(int signal);
// Signals sent that the UI thread has not begun to handle.
bool TerminationSignalPending();
// The UI thread began to handle every signal sent so far.
void TakeTerminationSignals();
// The last signal sent, 0 before any.
int LastTerminationSignal();
// How many were sent; how many taken.
int TerminationSignalsSent();
int TerminationSignalsTaken();

// While one of these lives, the program is doing what a termination signal asks (closing its
// window, saving, releasing): a signal that comes then waits for it and never ends the program in
// the middle of it. They nest.
class CExitWork
{
public:
    CExitWork();
    ~CExitWork();
    CExitWork(const CExitWork&) = delete;
    CExitWork& operator=(const CExitWork&) = delete;
};
bool ExitWorkRunning();
