#pragma once
// Numbers, codes, dates, phones and amounts keep their left-to-right order inside Arabic text
// only when isolated: without it "+222 4000" shows as "4000 222+" and "2024-0042" as "0042-2024".

#include <QString>

// The text between LEFT-TO-RIGHT ISOLATE (U+2066) and POP DIRECTIONAL ISOLATE (U+2069).
inline QString ltrIsolate(const QString& text) {
    if (text.isEmpty()) return text;
    return QChar(0x2066) + text + QChar(0x2069);
}
