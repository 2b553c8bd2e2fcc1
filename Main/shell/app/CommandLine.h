#pragma once

// The program's command line: a media database (".hmd"), a storyboard project (".hws"), an import
// from a removable drive or a disc ("-i" and a quoted path), or files to import, possibly after
// "-Embedding" or "-Language n". The switches are matched without regard to case; paths keep
// their case. The forms are acted on through ICommandLineTarget, which the frame implements by
// posting its program messages (CFrameCommandTarget). UI thread only, except JoinCommandLine.

#include "Main/core/text/StringSplit.h"

#include <memory>
#include <string>

struct HWND__;

class ICommandLineTarget
{
public:
    // A removable drive's root to import from (UM_IMPORT_FROM_PATH, kind 4).
    virtual void ImportFromDrive(const std::string& root) = 0;
    // A path on a disc to import from (UM_IMPORT_DISC).
    virtual void ImportDisc(const std::string& path) = 0;
    // Opens the database of that Media.hmd (the application's library switch).
    virtual void SwitchLibrary(const std::string& mediaTablePath) = 0;
    // A storyboard project to open (UM_OPEN_PROJECT_FILE).
    virtual void OpenProjectFile(const std::string& path) = 0;
    // Files to import (UM_IMPORT_FILES); never empty.
    virtual void ImportFiles(std::unique_ptr<CStringArray> names) = 0;
    // 4 for the root of a removable drive, 5 for a path on a disc, else 0. The real drives by
    // default (IsRemovableDrive, GetDriveTypeA).
    virtual int ImportPathKind(const char* path);

protected:
    ~ICommandLineTarget() = default;
};

// The target of the running program: posts the program messages to the window and switches the
// library through the given function.
class CFrameCommandTarget : public ICommandLineTarget
{
public:
    using SwitchFunction = void (*)(const std::string& mediaTablePath);
    CFrameCommandTarget(HWND__* frame, SwitchFunction switchLibrary) : m_frame(frame), m_switchLibrary(switchLibrary) {}
    virtual ~CFrameCommandTarget() = default;

    void ImportFromDrive(const std::string& root) override;
    void ImportDisc(const std::string& path) override;
    void SwitchLibrary(const std::string& mediaTablePath) override;
    void OpenProjectFile(const std::string& path) override;
    void ImportFiles(std::unique_ptr<CStringArray> names) override;

private:
    HWND__* m_frame;
    SwitchFunction m_switchLibrary;
};

// The target that CMediaApp's command-line operations use; null (the start) acts on nothing.
void SetCommandLineTarget(ICommandLineTarget* target);
ICommandLineTarget* GetCommandLineTarget();

// The arguments after the program's own name as one command line of the form the parsing reads:
// switches, "Uninstall" and the number after "-Language" as they are, every other argument (a path) made
// absolute against the current folder and put in double quotes. An argument holding a double
// quote cannot be written in this form and is left out.
std::string JoinCommandLine(int argc, const char* const* argv);

// The first occurrence of the extension (case ignored) that ends a path (the line, a quote or a
// blank follows it) and names no folder is the end of that path, which starts after the double
// quote before it, or at a "/" that follows a blank, or at the start of the line. 1 with the path
// (in the line's own case) in out; 0 when there is none.
int FindFileArgument(const char* line, const char* extension, std::string& out);

// 1 when the path is the top folder of a mounted removable drive (a trailing "/" ignored).
int IsRemovableDrive(const char* path);

// The "-i", ".hmd" and ".hws" forms: "-i" starting within the first four characters takes the path
// in the double quotes after it (and nothing else is looked at); otherwise a ".hmd" path switches
// the library, else a ".hws" path opens the project. 1 when one of them was acted on.
int ProcessImportArgument(const char* line, ICommandLineTarget& target);
// The files to import: the names after "-Embedding", or after "-Language" and its number, or the
// whole line; quoted names when the text holds a double quote, else the words longer than three
// characters. Nothing for an empty list.
void ProcessFileList(const char* line, ICommandLineTarget& target);
// ProcessImportArgument, and ProcessFileList when that found nothing: 1 when the first acted.
int ProcessCommandLine(const char* line, ICommandLineTarget& target);
