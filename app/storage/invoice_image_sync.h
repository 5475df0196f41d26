#pragma once
// Images (shop logo, organisation logo, stamp, signature, profile picture) are kept by records as
// local file paths; to reach other devices each also travels as a blob: the file's bytes as base64
// under a key of its own, written by its owner's change (books/map_repository). pushFor names the blob
// a changed file calls for and pushed marks it stored; resolve turns the stored blob back into a
// local copy and tells the caller the path to keep, and never fails towards the caller.
//
// The marks live in the preferences: "imgsync_<key>" (marker of the image last stored or resolved
// here) and "imgsyncfile_<key>" (path of the local copy last written or confirmed).

#include <QString>

#include <optional>
#include <string>

class LocalDb;

namespace invoice_image_sync {
    // A push in two halves, the caller writing the blob in a change of its own: the blob to store
    // for the file at `path` (nothing when the stored blob stays: the same bytes are stored, the
    // file cannot be read, or it is unchanged since this device last stored or resolved it while
    // the stored blob changed elsewhere), then, once it is stored, `pushed` keeps its marker.
    // Store and preference errors are thrown.
    struct Push {
        std::string blob;
        QString marker;
    };
    std::optional<Push> pushFor(LocalDb& db, const QString& key, const QString& path);
    void pushed(LocalDb& db, const QString& key, const Push& push);
    // The path the caller must now store ("" to clear it), or nothing when nothing changes.
    std::optional<QString> resolve(LocalDb& db, const QString& key, const QString& prefix, const QString& current);

    // SHA-1 of the blob text as 40 lowercase hex digits; "" for the empty text.
    QString marker(const std::string& blob);
}  // namespace invoice_image_sync
