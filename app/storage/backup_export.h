#pragma once
// The backup export: every stored text of the three local databases of the store it is handed, in one JSON file in the
// user's documents folder, "kavlo_backup_<epoch ms>.json". Nothing in the program reads it back.
//
// The file is one object: "version" "1.0", "date" (local time of the export, read after the
// databases), then "kavlo", "institution" and "personal", each mapping every storage key of that
// database to its stored text as a JSON string (not parsed), empty texts, "[]" and "{}" included.
// When texts were kept aside because no reader understood them, "unreadable" maps each database
// name to their list: {"key", "at", "source", and "text" (or "base64" when it is not UTF-8)}; a
// written export hands them to the user, so they are dropped from the databases afterwards.
// It holds every book and the staff records, so the settings offer it to the owner only.

#include "utils/json_util.h"

#include <QString>

class AppFolders;
class Clock;
class LocalStore;

namespace backup_export {

    inline constexpr auto version = "1.0";

    // "kavlo_backup_" + epoch milliseconds + ".json".
    QString fileName(qint64 epochMs);
    // The file's object from the databases as they are now. Store errors propagate.
    Json build(LocalStore& store, const Clock& clock);
    // Builds the object and writes it to "<documents>/kavlo_backup_<ms>.json" (replacing a file of
    // that name); the path. Throws std::exception carrying the reason when a database cannot be
    // read, the documents folder cannot be made or the file cannot be written.
    QString write(LocalStore& store, const AppFolders& folders, const Clock& clock);
}  // namespace backup_export
