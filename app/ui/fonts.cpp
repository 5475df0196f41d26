/*
 * Loads the TTF files found in the program's resources and sets the application's font fallback
 * list. The list is fixed and does not depend on which files were registered.
 */
#include "ui/fonts.h"

#include <QApplication>
#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>

QStringList kavloFontFamilies() {
    return {QStringLiteral("Cairo"), QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Arabic"),
            QStringLiteral("Noto Kufi Arabic"), QStringLiteral("Noto Color Emoji")};
}

QStringList registerKavloFonts() {
    QStringList families;
    QDirIterator it(QStringLiteral(":/fonts"), {QStringLiteral("*.ttf")});
    while (it.hasNext()) {
        const int id = QFontDatabase::addApplicationFont(it.next());
        // A negative id means Qt could not load the file; the others still register.
        if (id < 0) continue;
        for (const QString& f : QFontDatabase::applicationFontFamilies(id)) {
            // Several files can carry one family, such as its weights.
            if (!families.contains(f)) families << f;
        }
    }
    return families;
}

void useKavloFonts() {
    // Without a QApplication there is no widget font to set.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    QFont base = QApplication::font();
    base.setFamilies(kavloFontFamilies());
    QApplication::setFont(base);
}

QStringList loadKavloFonts() {
    QStringList families = registerKavloFonts();
    useKavloFonts();
    return families;
}
