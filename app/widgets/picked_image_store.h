#pragma once
// Copies a picked photo into the program's documents folder under a fresh name and removes the
// copy it replaces.

#include <QString>

#include <optional>

class AppFolders;
class Clock;

// The new path, "<documents>/<prefix>_<ms since epoch>.<ext>", or the source path when anything
// fails. The replaced file is deleted only when it lies inside the documents folder and its
// name starts with the prefix and "_": a path from outside can never remove another file.
QString persistPickedImage(const AppFolders& folders, const Clock& clock, const QString& sourcePath,
                           const QString& prefix, const std::optional<QString>& replacedPath = std::nullopt);

// The extension of the source's file name, lower-cased: letters and digits only, at most 5;
// "jpg" otherwise.
QString pickedImageExtension(const QString& sourcePath);
