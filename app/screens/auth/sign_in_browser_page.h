#pragma once
// The page the browser shows when the Google consent comes back to the program's loopback
// listener: in the language the user chose (right to left in Arabic).

#include <QByteArray>
#include <QString>

#include <functional>

QByteArray signInBrowserPage(bool success, const QString& language);

// The pages the sign-in service is given: each in the language `language` names when the browser
// comes back, so a language chosen after start-up is the page's.
std::function<QByteArray(bool success)> signInBrowserPages(std::function<QString()> language);
