#pragma once

#include <string>
#include <vector>

// The folders the first start imports once: the user's pictures, videos, music and documents
// folders as userDirsFile (a user-dirs.dirs) names them, "$HOME" read as home. An entry that is
// missing, or the whole file, means the usual name under home ("Pictures"...); an entry naming the
// home itself turns that folder off. Only folders that exist are taken, each once, and none that
// lies inside another taken one. With no such folder and no file, the home folder (whose
// dot-folders the walk leaves out).
std::vector<std::string> DefaultMediaFolders(const std::string& home, const std::string& userDirsFile);

// The system's own folders, which the default folder set leaves out: the top folders of the
// root file system that hold programs, settings and the kernel's state.
std::vector<std::string> SystemFolders();
