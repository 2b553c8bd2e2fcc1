#pragma once

// Why an import did not take a file, judged from the file itself, and the message that names the
// files an import refused.

#include <functional>
#include <string>
#include <vector>

// Why an import did not take a file.
enum eImportRefusal
{
    eRefusedType,        // no media type of the program has this extension (".mp4", ".mkv")
    eRefusedUnreadable,  // missing, not a plain file, or not readable by this user
    eRefusedEmpty,       // a file of no bytes
    eRefusedDamaged,     // of a known type, but its content could not be read
    eRefusedBlackListed, // on the import black list
    eRefusedBelowSize,   // a picture or video smaller than the import options' smallest size
    eRefusedBelowLength, // music shorter than the import options' shortest length
    eRefusedPathTooLong, // its path is longer than the media table keeps (a healthy file)
};

struct SImportRefusal
{
    std::string path;
    eImportRefusal reason;
};

// The reason, judged from the file itself, why the library could not add it: a path the media
// table cannot hold is that, whatever the file holds.
eImportRefusal JudgeImportFailure(const char* path);
// Whether the library can hold a media of this path (the media table's path field).
bool FitsMediaTable(const std::string& path);

// Whether a file name (its extension, case ignored) is of a media kind people keep beside their
// photos that this program does not read (".mp4", ".mkv", ".ogg", ".webp", ...): a scan names such
// files rather than passing over them, and passes over other files quietly.
bool IsUntakenMediaName(const char* name);

// The message that lists the files an import could not add: UI text 11066, the first 20 paths
// each with its reason (a path too long with the longest the media table keeps), the count of all
// of them, and the hints for damaged QuickTime files (11067) and, without DirectX 9, damaged
// Windows Media files (11079).
std::string BuildImportFailureText(const std::vector<SImportRefusal>& failed, bool directX9Available,
                                   const std::function<std::string(unsigned)>& uiText);
// The message that names the media a rename took to paths longer than the media table keeps,
// which stay in the library with their records and tags under their former paths: UI text 11565
// (with that longest path) and the first 20 new paths with the count of all of them; empty for
// none.
std::string BuildPathTooLongText(const std::vector<std::string>& newPaths,
                                 const std::function<std::string(unsigned)>& uiText);
// The message that lists the files an import added although they are damaged (a picture cut short,
// shown as far as it goes): UI text 11562 and the first 20 paths with the count of all of them;
// empty for none.
std::string BuildDamagedAddedText(const std::vector<std::string>& damaged,
                                  const std::function<std::string(unsigned)>& uiText);
