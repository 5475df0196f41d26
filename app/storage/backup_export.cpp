/*
 * Gathers the stored texts of three databases into one JSON object and saves it in the documents
 * folder. write() notes which unreadable texts exist, lets build() read everything, commits the
 * file, and only then clears the noted texts. That order matters: a failure before the commit
 * throws while the databases are still untouched.
 */
#include "storage/backup_export.h"

#include "books/storage_keys.h"
#include "platform/app_folders.h"
#include "storage/local_store.h"
#include "store/list_store.h"
#include "utils/clock.h"
#include "utils/time_text.h"

#include <QDir>
#include <QStringDecoder>
#include <QSaveFile>

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

bool isUtf8(const std::string& text) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder works only when its result is taken, so it is taken and dropped.
    const QString decoded = decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return !decoder.hasError();
}

const QString kDatabases[] = {kavlo::books::mainDatabase(), kavlo::books::institutionDatabase(),
                              kavlo::books::personalDatabase()};

Json databaseObject(LocalDb& db) {
    Json out = Json::object();
    for (auto& [key, text] : db.exportAll()) out[json::str(key)] = std::move(text);
    return out;
}

}  // namespace

QString backup_export::fileName(qint64 epochMs) {
    return QStringLiteral("kavlo_backup_") + QString::number(epochMs) + QStringLiteral(".json");
}

Json backup_export::build(LocalStore& store, const Clock& clock) {
    Json kavlo = databaseObject(store.mainDb());
    Json institution = databaseObject(store.named(kavlo::books::institutionDatabase()));
    Json personal = databaseObject(store.named(kavlo::books::personalDatabase()));
    Json out = Json::object();
    out["version"] = version;
    out["date"] = json::str(timetext::localIso(clock.now()));
    out["kavlo"] = std::move(kavlo);
    out["institution"] = std::move(institution);
    out["personal"] = std::move(personal);
    Json unreadable = Json::object();
    for (const QString& name : kDatabases) {
        Json rows = Json::array();
        for (const auto& kept : store.byName(name).lists().unreadable()) {
            Json row = Json::object();
            row["key"] = json::str(kept.key);
            row["at"] = json::str(kept.at);
            row["source"] = json::str(kept.source);
            // A JSON string holds Unicode text, so bytes that are not UTF-8 go under "base64"
            // instead, which keeps them exactly.
            if (isUtf8(kept.text)) {
                row["text"] = kept.text;
            } else {
                const QByteArray bytes(kept.text.data(), static_cast<qsizetype>(kept.text.size()));
                row["base64"] = bytes.toBase64().toStdString();
            }
            rows.push_back(std::move(row));
        }
        // A database with nothing kept aside gets no entry, and without entries the "unreadable"
        // member is left out altogether.
        if (!rows.empty()) unreadable[json::str(name)] = std::move(rows);
    }
    if (!unreadable.empty()) out["unreadable"] = std::move(unreadable);
    return out;
}

QString backup_export::write(LocalStore& store, const AppFolders& folders, const Clock& clock) {
    // The texts kept aside that this file carries: dropped once it is written.
    std::vector<std::pair<QString, std::int64_t>> carried;
    // The last id is noted before build() reads the lists. A text kept aside in between has a
    // later id, so it is not cleared here and the next export still carries it.
    for (const QString& name : kDatabases) {
        const auto kept = store.byName(name).lists().unreadable();
        if (!kept.empty()) carried.emplace_back(name, kept.back().id);
    }
    // Built before the folder or file is touched, so a database that cannot be read leaves nothing
    // on disk.
    const Json backup = build(store, clock);
    const QString dir = folders.documents();
    if (dir.isEmpty() || !QDir().mkpath(dir)) throw std::runtime_error("documents folder unavailable");
    // The separator is "/" on every system (Qt accepts it on Windows too).
    const QString path = dir + u'/' + fileName(clock.now().msecs());
    // QSaveFile writes to a temporary file and puts it under the final name only on commit(), so a
    // failed write neither leaves half a backup nor harms an existing file of that name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error(file.errorString().toStdString());
    const std::string text = json::dump(backup);
    // A short write counts as a failure too, and commit() is not tried after one.
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) || !file.commit())
        throw std::runtime_error(file.errorString().toStdString());
    // The file is complete by now, so a failed clear must not turn the export into an error. Each
    // database has its own try, so one failure does not keep the others from being cleared.
    for (const auto& [name, throughId] : carried) {
        try {
            store.byName(name).lists().clearUnreadable(throughId);
        } catch (const std::exception&) {
            // still kept: the next export carries them again
        }
    }
    return path;
}
