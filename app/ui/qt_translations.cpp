#include "ui/qt_translations.h"

#include "utils/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace kavlo {
namespace {

struct Loaded {
    QTranslator* translator = nullptr;
    QString language;
};

Loaded& loaded() {
    static Loaded l;
    return l;
}

// Where the catalogues may be: the toolkit's own folder, then a "translations" folder beside the
// program (the Windows package carries them there).
QStringList catalogueFolders() {
    QStringList folders{QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"));
    if (!folders.contains(beside)) folders.append(beside);
    return folders;
}

}  // namespace

bool useQtTranslations(const QString& language) {
    auto* app = QCoreApplication::instance();
    if (!app) return false;
    Loaded& l = loaded();
    const bool wanted = language == QLatin1String("ar") || language == QLatin1String("fr");
    if (wanted && l.language == language && l.translator) return true;
    if (l.translator) {
        QCoreApplication::removeTranslator(l.translator);
        delete l.translator;
        l.translator = nullptr;
        l.language.clear();
    }
    if (!wanted) return false;
    auto* translator = new QTranslator;
    for (const QString& folder : catalogueFolders()) {
        // "qt_<lang>" gathers the catalogues of every toolkit module; "qtbase_<lang>" alone is
        // enough for the widgets the program uses.
        for (const QString& name : {QStringLiteral("qt_"), QStringLiteral("qtbase_")}) {
            if (translator->load(name + language, folder)) {
                QCoreApplication::installTranslator(translator);
                l.translator = translator;
                l.language = language;
                return true;
            }
        }
    }
    qCInfo(kavloUi) << "no toolkit translations for" << language << "in" << catalogueFolders();
    delete translator;
    return false;
}

QString qtTranslationsLanguage() { return loaded().language; }

}  // namespace kavlo
