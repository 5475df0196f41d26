/*
 * Carries one image file between a local path and a base64 text in the store, using a marker (a
 * hash of that text) to tell which side changed. On the way out, pushFor compares the file with
 * the stored text and the remembered marker, and pushed records the marker once the caller has
 * stored the text. On the way in, resolve writes the text to a file named after its marker and
 * records the same marker, so the next pushFor sees no local change.
 */
#include "storage/invoice_image_sync.h"

#include "platform/preferences.h"
#include "storage/local_store.h"
#include "utils/log.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString markerKey(const QString& key) { return QStringLiteral("imgsync_") + key; }
QString fileKey(const QString& key) { return QStringLiteral("imgsyncfile_") + key; }

Preferences* prefs(const LocalDb& db) { return db.store().environment().preferences; }

// The blob of a file: "" without a path or file, else the base64 of its bytes. Nothing when the
// file exists but cannot be read.
std::optional<std::string> blobOfFile(const QString& path) {
    // A missing file reads like a cleared image, so pushFor can offer an empty blob that replaces
    // the stored one.
    if (path.isEmpty() || !QFileInfo(path).isFile()) return std::string();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes.toBase64().toStdString();
}

}  // namespace

QString invoice_image_sync::marker(const std::string& blob) {
    if (blob.empty()) return {};
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(blob), QCryptographicHash::Sha1).toHex());
}

std::optional<invoice_image_sync::Push> invoice_image_sync::pushFor(LocalDb& db, const QString& key, const QString& path) {
    Preferences* p = prefs(db);
    if (!p) return std::nullopt;
    auto blob = blobOfFile(path);
    if (!blob) return std::nullopt;
    const QString m = marker(*blob);
    // An absent key counts as empty: with no image on either side nothing is pushed, and the empty
    // marker is remembered.
    const std::string stored = db.getString(key).value_or(std::string());
    if (stored == *blob) {
        p->setString(markerKey(key), m);
        return std::nullopt;
    }
    // A file unchanged since this device last stored or resolved it never overwrites a blob
    // that changed elsewhere.
    if (const auto last = p->getString(markerKey(key)); last && *last == m) return std::nullopt;
    // The marker is not saved yet: if the caller's write fails, the next call offers the same blob
    // again.
    return Push{std::move(*blob), m};
}

void invoice_image_sync::pushed(LocalDb& db, const QString& key, const Push& push) {
    if (Preferences* p = prefs(db)) p->setString(markerKey(key), push.marker);
}

std::optional<QString> invoice_image_sync::resolve(LocalDb& db, const QString& key, const QString& prefix,
                                                 const QString& current) {
    try {
        Preferences* p = prefs(db);
        if (!p) return std::nullopt;
        const auto blob = db.getString(key);
        if (!blob) return std::nullopt;
        if (blob->empty()) {
            // The empty marker matches an empty path, so once the caller clears its path pushFor
            // stays quiet.
            p->setString(markerKey(key), QString());
            p->remove(fileKey(key));
            return current.isEmpty() ? std::nullopt : std::optional<QString>(QString());
        }
        const QString m = marker(*blob);
        const QString dir = db.store().environment().documentsDir;
        if (dir.isEmpty()) return std::nullopt;
        // The name follows the content: prefix "logo" gives "logo_", the marker's first 12 hex
        // digits and ".jpg", so a changed image gets a new path.
        const QString path = QDir(dir).filePath(prefix + u'_' + m.left(12) + QStringLiteral(".jpg"));
        if (!QFileInfo::exists(path)) {
            const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(*blob),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) return std::nullopt;
            QDir().mkpath(dir);
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(decoded.decoded) != decoded.decoded.size() || !file.commit())
                return std::nullopt;
            // The previous copy goes only after the new one is committed, so a failed write leaves
            // it in place.
            const QString previous = p->getString(fileKey(key)).value_or(QString());
            if (!previous.isEmpty() && previous != path && QFileInfo::exists(previous)) QFile::remove(previous);
        }
        p->setString(fileKey(key), path);
        p->setString(markerKey(key), m);
        if (path == current) return std::nullopt;
        return path;
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "keeping a synced invoice image failed:" << e.what();
        return std::nullopt;
    }
}
