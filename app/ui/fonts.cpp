#include "ui/fonts.h"

#include <QApplication>
#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>

QStringList loadKavloFonts() {
    QStringList families;
    QDirIterator it(QStringLiteral(":/fonts"), {QStringLiteral("*.ttf")});
    while (it.hasNext()) {
        const int id = QFontDatabase::addApplicationFont(it.next());
        if (id < 0) continue;
        for (const QString& f : QFontDatabase::applicationFontFamilies(id)) {
            if (!families.contains(f)) families << f;
        }
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QFont base = QApplication::font();
        QStringList order;
        for (const char* f : {"Noto Sans", "Noto Kufi Arabic", "Noto Sans Arabic"}) {
            if (families.contains(QLatin1String(f))) order << QLatin1String(f);
        }
        if (!order.isEmpty()) {
            base.setFamilies(order);
            QApplication::setFont(base);
        }
    }
    return families;
}
