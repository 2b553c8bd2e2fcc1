#pragma once

// The names a camera, scanner or flash-disk import gives the folder its pictures go to, and the
// event label they are tagged with.

#include <functional>
#include <string>

// The dated target folder for an import folder and a day: "<folder>/<yyyy>-<mm>-<dd>" or, with a
// label, "..._<label>", cut to 255 bytes; while `exists` says the name is taken, 2, 3... is
// appended.
std::string MakeTargetFolderName(const std::string& importFolder, int year, int month, int day,
                                 const std::string& uniqueLabel, const std::function<bool(const std::string&)>& exists);
// The label made unique among the event tags: "Party", else "Party(2)", "Party(3)"...
std::string MakeUniqueLabelText(const std::string& label, const std::function<bool(const std::string&)>& tagExists);
// The path shortened until `fits` takes it: the folder's beginning, "...", and the last component
// from its "/"; when that alone does not fit, "..." and the component's end.
std::string ShortenPath(const std::string& path, const std::function<bool(const std::string&)>& fits);
// "Dravisk Captures" in the user's pictures folder (the home folder when there is none).
std::string DefaultImportFolder();
