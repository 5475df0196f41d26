#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

void QtClipboard::setText(const QString& text) {
    if (auto* cb = QGuiApplication::clipboard()) cb->setText(text);
}

QString QtClipboard::text() const {
    auto* cb = QGuiApplication::clipboard();
    return cb ? cb->text() : QString();
}
