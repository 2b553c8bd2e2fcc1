#pragma once

// Handing files to the desktop's mail program as the attachments of a new message (the system's
// simple MAPI send), through xdg-email. Any thread.

#include <functional>
#include <string>
#include <vector>

// True when xdg-email is on the PATH and a program is set for mailto addresses (xdg-mime); false
// with nothing known, when the caller greys its command. The desktop's answer is kept for half a
// minute on the same PATH; a stale one is asked again, and this waits for it.
bool IsMailHandoffAvailable();

// The same without waiting, for the window's thread: the answer kept (false while none came yet);
// a stale or missing one is asked again on a thread of its own, and the notice runs there when its
// answer differs from the one kept.
bool IsMailHandoffAvailableNow();
// The notice (null: none). Setting it waits for a notice that runs.
void SetMailHandoffNotice(std::function<void()> notice);

// Runs "xdg-email --attach F ..." and waits for its answer, at most three seconds: true when it
// answered 0, or still runs then (it waits for the mail program, which shows the new message on
// its own). False for no files or a failed start or exit.
bool SendMailAttachments(const std::vector<std::string>& files);
