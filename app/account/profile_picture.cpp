/*
 * Carries the profile picture between a local image file and a base64 blob stored in the books.
 * setAvatarPath turns a chosen file into the blob; syncAvatarFromBlob goes the other way, writing
 * the blob to a file named after its marker and pointing the app state at that file.
 * migrateAvatarToBlobIfNeeded makes and pushes a blob for a device that has a picture but no blob
 * yet, and a flag in the preferences ends that work. Storage errors thrown on the way are logged
 * and not passed on.
 */
#include "account/profile_picture.h"

#include "books/books.h"
#include "books/books_change.h"
#include "models/app_state.h"
#include "platform/preferences.h"
#include "storage/invoice_image_sync.h"
#include "storage/local_store.h"
#include "sync/server_sync_service.h"
#include "utils/log.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>

namespace {

const QString kBlobKey = QString::fromLatin1(profile_picture::blobKey);
const QString kMarkerKey = QString::fromLatin1(profile_picture::markerKey);
const QString kSyncedFileKey = QString::fromLatin1(profile_picture::syncedFileKey);
const QString kMigratedKey = QString::fromLatin1(profile_picture::migratedKey);

// Callers test the pointer for null before they use it.
Preferences* prefs(const LocalStore& store) { return store.environment().preferences; }

// The blob stored through the books, marked to push like every local write.
void storeBlob(kavlo::books::Books& books, const std::string& blob) {
    kavlo::books::BooksChange change(books);
    // The former value is ignored. An empty blob is written as empty text, not as a missing value,
    // because syncAvatarFromBlob reads empty as "picture removed" and missing as "nothing to
    // apply".
    change.putText(kavlo::books::keys::profileAvatar,
                   [blob](const std::optional<std::string>&) { return std::optional<std::string>(blob); });
    change.commit();
}

// The base64 of the file's bytes; nothing when it cannot be read.
std::optional<std::string> base64OfFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error, so without this check a cut-off image could
    // be stored.
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes.toBase64().toStdString();
}

}  // namespace

QString profile_picture::avatarMarker(const std::string& blob) { return invoice_image_sync::marker(blob); }

QString profile_picture::copyPath(const LocalStore& store, const QString& marker) {
    const QString dir = store.environment().documentsDir;
    if (dir.isEmpty()) return {};
    // The name follows the blob's marker, which lets syncAvatarFromBlob take an existing file as
    // already written.
    return QDir(dir).filePath(QString::fromLatin1(copyPrefix) + marker.left(12) + QStringLiteral(".jpg"));
}

void profile_picture::setAvatarPath(kavlo::books::Books& books, AppState& state, const QString& path) {
    // Set before the blob is stored, so the chosen picture is in the app state even when reading
    // or storing it fails.
    state.setAvatarPath(path);
    try {
        std::string blob;
        if (!path.isEmpty()) {
            const auto read = base64OfFile(path);
            if (!read) return;  // the blob stays as it was until the next choice
            blob = *read;
        }
        storeBlob(books, blob);
        // Written after storeBlob, so a throw there leaves the old marker in place.
        if (Preferences* p = prefs(books.store())) p->setString(kMarkerKey, avatarMarker(blob));
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "storing the profile picture failed:" << e.what();
    }
}

void profile_picture::syncAvatarFromBlob(LocalStore& store, AppState& state) {
    try {
        Preferences* p = prefs(store);
        if (!p) return;
        const std::optional<std::string> blob = store.mainDb().getString(kBlobKey);
        if (!blob) return;
        const QString marker = avatarMarker(*blob);
        if (!blob->empty()) {
            const QString path = copyPath(store, marker);
            if (path.isEmpty()) return;
            const bool exists = QFileInfo::exists(path);
            // The state already points at this copy, so only the marker is refreshed and no change
            // is notified.
            if (exists && state.avatarPath() == path) {
                p->setString(kMarkerKey, marker);
                return;
            }
            if (!exists) {
                // Malformed base64 makes the decoding fail instead of being skipped over, and the
                // current picture stays.
                const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(*blob),
                                                                    QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded) return;
                QDir().mkpath(QFileInfo(path).absolutePath());
                // QSaveFile puts the file in place only on commit. A half-written one under this
                // name would pass the exists check on the next call.
                QSaveFile file(path);
                if (!file.open(QIODevice::WriteOnly) || file.write(decoded.decoded) != decoded.decoded.size() ||
                    !file.commit()) {
                    return;
                }
                // This key holds the last copy made from a blob, so a file the user picked
                // elsewhere is not deleted. The removal waits until the new copy is committed.
                const QString previous = p->getString(kSyncedFileKey).value_or(QString());
                if (!previous.isEmpty() && previous != path && QFileInfo::exists(previous)) QFile::remove(previous);
            }
            // Also reached when the copy existed but the state pointed at another file.
            p->setString(kSyncedFileKey, path);
            p->setString(kMarkerKey, marker);
            state.setAvatarPath(path);  // stores "avatarPath" and notifies
            return;
        }
        // The blob is empty, meaning the picture was removed; with no path set there is nothing to
        // clear.
        if (state.avatarPath().isEmpty()) return;
        p->setString(kMarkerKey, marker);
        state.setAvatarPath(QString());
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "applying the synced profile picture failed:" << e.what();
    }
}

QCoro::Task<> profile_picture::migrateAvatarToBlobIfNeeded(ServerSyncService& sync, kavlo::books::Books& books,
                                                           AppState& state, PushOne push) {
    LocalStore& store = sync.store();
    std::string blob;
    QString updatedAt;
    try {
        Preferences* p = prefs(store);
        if (!p || p->getBool(kMigratedKey).value_or(false)) co_return;
        LocalDb& db = store.mainDb();
        // A stored picture wins over the local file and ends the migration. An empty blob does not
        // count as one.
        if (const auto stored = db.getString(kBlobKey); stored && !stored->empty()) {
            p->setBool(kMigratedKey, true);
            co_return;
        }
        const QString path = state.avatarPath();
        if (path.isEmpty() || !QFileInfo(path).isFile()) co_return;  // stays pending
        const auto read = base64OfFile(path);
        // The flag stays unset, so a later call tries the file again.
        if (!read) co_return;
        blob = *read;
        storeBlob(books, blob);
        // The row's own time, so the outbox lets the key go only if nothing newer was written.
        updatedAt = db.getUpdatedAt(kBlobKey).value_or(QString());
        p->setString(kMarkerKey, avatarMarker(blob));
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "storing the profile picture for its first push failed:" << e.what();
        co_return;
    }
    bool accepted = false;
    try {
        // A push function that was passed in replaces the service's own pushOneNow.
        accepted = push ? co_await push(std::move(blob), std::move(updatedAt))
                        : co_await sync.pushOneNow(std::move(blob), std::move(updatedAt));
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "pushing the profile picture failed:" << e.what();
        accepted = false;
    }
    // Preferences of the store as they are now (the run may have moved on meanwhile).
    if (!accepted) co_return;
    // After a failed push the flag stays unset; the next call finds the blob stored above and sets
    // it there, without pushing from here again.
    if (Preferences* p = prefs(store)) p->setBool(kMigratedKey, true);
}
