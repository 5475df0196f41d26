#pragma once
// The owner's profile picture across the workspace's devices. It is shown from a local file
// (`AppState::avatarPath`) and travels as an image blob: the base64 of the file's bytes under
// "kavlo_profile_avatar" in the main database, an empty text once the picture was removed. The
// ordinary blob sync carries it; these operations keep the file and the blob in step.
//
// Every operation is handed the device's store (or its sync client), and the blob is written
// through the device's books (a change of the one text). Preferences (those of the
// store's environment, which are the app state's): "avatarBlobMarker"
// (marker of the blob last stored or applied here), "avatarSyncedFile" (the local copy last written
// from a pulled blob), "avatar_blob_migrated" (the one-time upload of an older picture is done).
// A pulled picture is written to "profile_avatar_synced_<first 12 of the marker>.jpg" in the
// store's documents folder; the previous copy is deleted, so one copy is kept.
//
// Nothing here fails towards its caller: an unreadable file, bad base64, a store or file error or
// an unreachable server leaves the picture shown as it was.

#include "books/storage_keys.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <string>

class AppState;
class LocalStore;
class ServerSyncService;
namespace kavlo::books {
class Books;
}

namespace profile_picture {

    inline constexpr auto blobKey = kavlo::books::keys::profileAvatar.key;
    inline constexpr auto markerKey = "avatarBlobMarker";
    inline constexpr auto syncedFileKey = "avatarSyncedFile";
    inline constexpr auto migratedKey = "avatar_blob_migrated";
    inline constexpr auto copyPrefix = "profile_avatar_synced_";

    // The settings' photo choice (a path, or "" to remove the picture): shows it at once, then
    // stores its blob (marked for the server and pushed like every local write).
    void setAvatarPath(kavlo::books::Books& books, AppState& state, const QString& path);

    // Applies the stored blob: writes its local copy when missing and shows it, or clears the
    // picture for an empty blob. Nothing happens without a blob, and a blob already shown from
    // its copy changes nothing and notifies nobody. Called after the load of the preferences,
    // after the first pull of a run and after the owner home's pulls.
    void syncAvatarFromBlob(LocalStore& store, AppState& state);

    // Sends the server its one push of the blob ("kavlo/kavlo_profile_avatar", its text and row time).
    using PushOne = std::function<QCoro::Task<bool>(std::string data, QString updatedAt)>;

    // Once per installation: a picture that exists only as a file (chosen before the blob
    // existed) is stored as the blob and pushed at once; the mark is set only when the server took
    // it, so an unreachable server means another try at the next start. Called right after
    // syncAvatarFromBlob when the first pull of a run completes, whatever its result.
    // Without `push` the blob goes through `sync`'s pushOneNow; `books` are those of `sync`'s store.
    QCoro::Task<> migrateAvatarToBlobIfNeeded(ServerSyncService& sync, kavlo::books::Books& books, AppState& state,
                                              PushOne push = {});

    // "" for an empty blob, else the lower-case hexadecimal SHA-1 of its text.
    QString avatarMarker(const std::string& blob);
    // The local copy of a pulled blob with this marker, in the store's documents folder.
    QString copyPath(const LocalStore& store, const QString& marker);
}  // namespace profile_picture
