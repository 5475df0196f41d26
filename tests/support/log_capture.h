#pragma once
// What the program logged while a piece of a test ran.

#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

namespace kavlo_test {

// The messages logged while `run` ran, each as "category: message" (debug messages only when
// their category has them on).
inline QStringList logged(const std::function<void()>& run) {
    static QStringList* seen = nullptr;
    QStringList lines;
    seen = &lines;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& where, const QString& text) {
        if (seen) seen->append(QString::fromLatin1(where.category ? where.category : "") + QStringLiteral(": ") + text);
    });
    run();
    qInstallMessageHandler(previous);
    seen = nullptr;
    return lines;
}

}  // namespace kavlo_test
