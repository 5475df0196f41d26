#include "services/backup_export.h"

#include "books/storage_keys.h"
#include "platform/app_folders.h"
#include "services/local_store.h"
#include "utils/clock.h"
#include "utils/time_text.h"

#include <QDir>
#include <QSaveFile>

#include <stdexcept>

namespace {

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
    return out;
}

QString backup_export::write(LocalStore& store, const AppFolders& folders, const Clock& clock) {
    const Json backup = build(store, clock);
    const QString dir = folders.documents();
    if (dir.isEmpty() || !QDir().mkpath(dir)) throw std::runtime_error("documents folder unavailable");
    // The separator is "/" on every system (Qt accepts it on Windows too).
    const QString path = dir + u'/' + fileName(clock.now().msecs());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error(file.errorString().toStdString());
    const std::string text = json::dump(backup);
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) || !file.commit())
        throw std::runtime_error(file.errorString().toStdString());
    return path;
}
