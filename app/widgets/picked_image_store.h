#pragma once
// Copies a picked photo into the program's documents folder under a fresh name and removes the
// copy it replaces.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class AppFolders;
class Clock;
class FileDialogs;

// The new path, "<documents>/<prefix>_<ms since epoch>.<ext>", or the source path when anything
// fails. The replaced file is deleted only when it lies inside the documents folder and its
// name starts with the prefix and "_": a path from outside can never remove another file.
QString persistPickedImage(const AppFolders& folders, const Clock& clock, const QString& sourcePath,
                           const QString& prefix, const std::optional<QString>& replacedPath = std::nullopt);

// The extension of the source's file name, lower-cased: letters and digits only, at most 5;
// "jpg" otherwise.
QString pickedImageExtension(const QString& sourcePath);

// A picked image made fit for storing and syncing: scaled down (never up, the aspect kept) to at most
// `maxSide` x `maxSide` pixels and encoded again at `quality`, in the format its file name names
// when the toolkit can write it, else as JPEG (PNG for a see-through image). Nothing when the file
// cannot be read as an image.
struct ReducedImage {
    QByteArray bytes;
    QString extension;  // lower-case, the format the bytes are in
};
std::optional<ReducedImage> reducePickedImage(const QString& sourcePath, int maxSide, int quality);

// Writes `bytes` to "<documents>/<prefix>_<ms since epoch>.<extension>"; the new path, or nothing
// when it could not be written.
std::optional<QString> persistImageBytes(const AppFolders& folders, const Clock& clock, const QByteArray& bytes,
                                         const QString& extension, const QString& prefix);

// Asks the file picker for one image and keeps it, reduced (reducePickedImage) and written under
// `prefix` (persistImageBytes): the new path, or nothing when no image was chosen, the picker
// failed (logged), the file cannot be read as an image or the copy could not be written. It touches
// no widget: a screen awaits it under its guard, and a picture picked as the screen closes is kept
// all the same (an unused file in the documents folder, as an abandoned edit leaves one).
QCoro::Task<std::optional<QString>> pickAndKeepImage(FileDialogs& dialogs, const AppFolders& folders, const Clock& clock,
                                                     int maxSide, int quality, QString prefix);

// The same, telling why nothing was kept when a file was chosen: it is not an image that can be
// read, or its copy could not be written (for a message in the user's language).
enum class PickedImageError { notImage, notWritten };
struct PickedImage {
    std::optional<QString> path;  // the copy kept
    std::optional<PickedImageError> error;
};
QCoro::Task<PickedImage> pickImageToKeep(FileDialogs& dialogs, const AppFolders& folders, const Clock& clock, int maxSide,
                                         int quality, QString prefix);
