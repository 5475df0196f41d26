#pragma once
// The page the browser shows when the Google consent comes back to the program's loopback
// listener: Arabic, right to left, whatever the program's language.

#include <QByteArray>

QByteArray signInBrowserPage(bool success);
