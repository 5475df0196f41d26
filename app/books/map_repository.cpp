/*
 * Reads and writes one stored text map and keeps the image files it names in step with image blobs
 * stored under their own keys. A load first stores an image that has no blob yet, then lets the
 * synced blob decide the local path. A save gathers the images due, commits them with the map in
 * one change and only then reports them as pushed. Both check a path against the documents folder
 * before its file is pushed.
 */
#include "books/map_repository.h"

#include "books/books.h"
#include "books/books_change.h"
#include "storage/invoice_image_sync.h"
#include "storage/local_store.h"
#include "utils/log.h"

#include <QFileInfo>

namespace kavlo::books {

namespace {
QString canonicalFolder(const QString& path) {
    // The canonical path is empty when nothing exists at the path, so a missing folder or file is
    // refused by the caller.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty()) return {};
    // The closing slash keeps a sibling out: without it "/docs" would also match
    // "/docs-old/a.png".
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

MapRepository::MapRepository(StorageKey key, Books& books) : key_(key), books_(books), store_(books.store()) {}

TextMap MapRepository::load() const { return store_.of(key_).loadMap(key_.name()); }

QString MapRepository::trustedPath(const QString& path) const {
    return trustedPathIn(store_.environment().documentsDir, path);
}

TextMap MapRepository::loadWithLogo(const Logo& logo) const { return loadWithImages(std::span<const Logo>(&logo, 1)); }

TextMap MapRepository::loadWithImages(std::span<const Logo> images) const {
    LocalDb& db = store_.of(key_);
    TextMap map = load();
    bool resolvedAny = false;
    for (const Logo& logo : images) {
        const QString member = QString::fromLatin1(logo.member);
        const QString current = map.valueOr(member);
        // A path that another device (or a hand-edited book) put here is pushed only when it names a
        // file of our own documents folder: the image of any other file must never leave the device.
        const QString trusted = trustedPath(current);
        // Only a missing blob is filled from here, and before the resolve below, so that it can
        // already find the new blob.
        if (!trusted.isEmpty() && !db.getString(logo.image.name())) writeImage(logo, trusted);
        const std::optional<QString> resolved =
            invoice_image_sync::resolve(db, logo.image.name(), QString::fromLatin1(logo.localPrefix), current);
        if (resolved) {
            map.set(member, *resolved);
            resolvedAny = true;
        }
    }
    // One save covers all the images. If it fails, the caller still gets the resolved paths in the
    // returned map.
    if (resolvedAny) {
        try {
            db.saveMapLocalOnly(key_.name(), map);
        } catch (const std::exception& e) {
            qCWarning(kavloStore).noquote() << "keeping the synced image paths failed:" << e.what();
        }
    }
    return map;
}

void MapRepository::writeImage(const Logo& logo, const QString& path) const {
    // Like every image push, this never fails the read that asked for it: the next one tries again.
    try {
        LocalDb& db = store_.of(logo.image);
        const auto image = invoice_image_sync::pushFor(db, logo.image.name(), path);
        if (!image) return;
        BooksChange change(books_);
        // The stored blob handed to the callback is ignored: the new image replaces it whole.
        change.putText(logo.image, [blob = image->blob](const std::optional<std::string>&) { return blob; });
        change.commit();
        // Reached only once the commit went through; a throw above skips it, so an image that was
        // not stored is not reported as pushed.
        invoice_image_sync::pushed(db, logo.image.name(), *image);
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "moving an invoice image into the store failed:" << e.what();
    }
}

void MapRepository::saveWithLogo(const Logo& logo, TextMap& map) { saveWithImages(std::span<const Logo>(&logo, 1), map); }

void MapRepository::saveWithImages(std::span<const Logo> images, TextMap& map) {
    // Holds pointers into the caller's span, which must stay alive until the last loop.
    std::vector<std::pair<const Logo*, invoice_image_sync::Push>> pushes;
    for (const Logo& logo : images) {
        LocalDb& db = store_.of(logo.image);
        try {
            if (auto image = invoice_image_sync::pushFor(db, logo.image.name(), trustedPath(map.valueOr(QString::fromLatin1(logo.member)))))
                pushes.emplace_back(&logo, std::move(*image));
        } catch (const std::exception& e) {
            // The map is saved all the same; the image goes with the next save.
            qCWarning(kavloSync).noquote() << "storing an invoice image for sync failed:" << e.what();
        }
    }
    BooksChange change(books_);
    for (const auto& [logo, image] : pushes)
        change.putText(logo->image, [blob = image.blob](const std::optional<std::string>&) { return blob; });
    change.map(key_, map);
    // Unlike a failed image read above, a failed commit is thrown to the caller, and no image is
    // then reported as pushed.
    change.commit();
    for (const auto& [logo, image] : pushes) invoice_image_sync::pushed(store_.of(logo->image), logo->image.name(), image);
}

}  // namespace kavlo::books
