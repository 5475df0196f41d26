#pragma once
// One map of the books (a storage key holding a text map, such as the shop's and the
// institution's profiles). Every read goes to the store, so what another screen, service or
// device wrote is seen at once. A map is written in a BooksChange (BooksChange::map), alone or
// with the lists it goes with.
//
// A profile whose "logo" names an image file keeps that image in step with a synced image blob
// (storage/invoice_image_sync): `loadWithLogo` gives the path of this device's copy of the image
// another device stored, `saveWithLogo` writes the image of a file of our own documents folder
// and the map in one change.
//
// Store errors are thrown as LocalDb throws them (StoreError, SQLite::Exception).

#include "books/storage_keys.h"
#include "storage/record_list.h"

#include <QString>

#include <span>

class LocalStore;

namespace kavlo::books {

class Books;

class MapRepository {
public:
    // `books` must outlive the repository.
    MapRepository(StorageKey key, Books& books);

    StorageKey key() const { return key_; }

    // The map as stored now; empty when the key holds nothing or no map.
    TextMap load() const;
    // An image of a profile: its synced image blob, the prefix of this device's copies and the
    // member of the map that holds its local path.
    struct Logo {
        StorageKey image;
        const char* localPrefix;
        const char* member = "logo";
    };
    // load(), then the "logo" kept in step with its synced image (a local copy written once per new
    // image; the map rewritten on this device only, never pushed for it). A logo older than its
    // synced image is written as the image first, through a change.
    TextMap loadWithLogo(const Logo& logo) const;
    // One change: the logo file as the synced image (only a file inside the documents folder, and
    // only when it changed) and the map, merged with what was stored since it was loaded.
    void saveWithLogo(const Logo& logo, TextMap& map);
    // The same for a profile of several images (the institution's logo, stamp and signature), in
    // the order given: each kept in step as loadWithLogo keeps the logo, and written with the map
    // in one change as saveWithLogo writes it. An image whose path is empty, or names no file of
    // the documents folder, is stored empty: the other devices drop it.
    TextMap loadWithImages(std::span<const Logo> images) const;
    void saveWithImages(std::span<const Logo> images, TextMap& map);
    // `path` when the file it names really lies inside this store's documents folder (links and
    // ".." resolved), else "". A path from the books is never read (nor pushed) anywhere else.
    QString trustedPath(const QString& path) const;

private:
    // The file at `path` written as the logo's synced image through a change, when it is due.
    void writeImage(const Logo& logo, const QString& path) const;

    StorageKey key_;
    Books& books_;
    LocalStore& store_;
};

// The shop's logo: "kavlo_shop_logo", copies named "shop_logo_synced...".
inline constexpr MapRepository::Logo kShopLogo{keys::shopLogo, "shop_logo_synced"};

// `path` when the file it names really lies inside `documentsDir` (links and ".." resolved), else "".
QString trustedPathIn(const QString& documentsDir, const QString& path);

}  // namespace kavlo::books
