#pragma once

// Handing files to the desktop's mail program as the attachments of a new message (the system's
// simple MAPI send), through xdg-email. Any thread.

#include <string>
#include <vector>

// True when xdg-email is on the PATH and a program is set for mailto addresses (xdg-mime); false
// with nothing known, when the caller greys its command. The desktop's answer is kept for half a
// minute on the same PATH.
bool IsMailHandoffAvailable();

// Runs "xdg-email --attach F ..." and waits for it: true when it started and answered 0 (the mail
// program then shows the new message on its own). False for no files or a failed start or exit.
bool SendMailAttachments(const std::vector<std::string>& files);
