#include "books/map_repository.h"

#include "storage/invoice_image_sync.h"
#include "storage/local_store.h"
#include "utils/log.h"

#include <QFileInfo>

namespace kavlo::books {

namespace {
QString canonicalFolder(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty()) return {};
    return canonical.endsWith(u'/') ? canonical : canonical + u'/';
}
}  // namespace

QString trustedPathIn(const QString& documentsDir, const QString& path) {
    if (path.trimmed().isEmpty()) return {};
    const QString folder = canonicalFolder(documentsDir);
    const QString file = QFileInfo(path).canonicalFilePath();
    if (folder.isEmpty() || file.isEmpty() || !file.startsWith(folder)) return {};
    return path;
}

TextMap MapRepository::load() const { return store_.of(key_).loadMap(key_.name()); }

void MapRepository::save(TextMap& map) const { store_.of(key_).saveMap(key_.name(), map); }

QString MapRepository::trustedPath(const QString& path) const {
    return trustedPathIn(store_.environment().documentsDir, path);
}

TextMap MapRepository::loadWithLogo(const Logo& logo) const {
    LocalDb& db = store_.of(key_);
    TextMap map = load();
    const QString current = map.valueOr(QStringLiteral("logo"));
    // A path that another device (or a hand-edited book) put here is pushed only when it names a
    // file of our own documents folder: the image of any other file must never leave the device.
    const QString trusted = trustedPath(current);
    if (!trusted.isEmpty()) invoice_image_sync::migrateIfNeeded(db, logo.image.name(), trusted);
    const std::optional<QString> resolved =
        invoice_image_sync::resolve(db, logo.image.name(), QString::fromLatin1(logo.localPrefix), current);
    if (resolved) {
        map.set(QStringLiteral("logo"), *resolved);
        try {
            db.saveMapLocalOnly(key_.name(), map);
        } catch (const std::exception& e) {
            qCWarning(kavloStore).noquote() << "keeping the synced logo path failed:" << e.what();
        }
    }
    return map;
}

void MapRepository::saveWithLogo(const Logo& logo, TextMap& map) {
    invoice_image_sync::push(store_.of(key_), logo.image.name(), trustedPath(map.valueOr(QStringLiteral("logo"))));
    save(map);
}

}  // namespace kavlo::books
