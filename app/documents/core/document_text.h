#pragma once
// The text rules every document shares: which direction a cell runs, how money, dates and serials
// are printed, the name a saved file gets and the links WhatsApp is tried with. Pure functions.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <Qt>

namespace kavlo::documents {

// The text holds a letter of the Arabic script blocks (U+0600-06FF, 0750-077F, 08A0-08FF,
// FB50-FDFF, FE70-FEFF).
bool hasArabicScript(const QString& text);

// Right to left when the page is ("ar") or the text itself holds Arabic script.
Qt::LayoutDirection textDirectionFor(const QString& text, bool rtl);

// A value that must keep its left-to-right order (a number, an amount, a code, a date, a phone) as
// it is placed in a cell that runs right to left: isolated, so the bidi algorithm cannot reorder it.
QString keepLtr(const QString& text);

// "1250.00 MRU": two decimals, no grouping, never in exponent form, a space and the code.
QString moneyText(double amount, const QString& currency);
// Unit prices and line amounts: two decimals, no code.
QString tableAmount(double amount);
// A number in its shortest text form ("3", "2.5"), never in exponent form.
QString shortNumber(double value);

// "2024-03-07 09:05" from a stored local ISO date; `now` when the text does not parse.
QString documentTimeStamp(const QString& isoDate, const QDateTime& now);
// "7/3/2024" (no leading zeros) of a payment's date; empty when it does not parse.
QString paymentDate(const QString& isoDate);
// The whole part of a serial filled to 4 digits ("0012", "12345").
QString serialText(double serial);

// A file name part: every run of characters other than ASCII letters, digits, "_" and U+0600-06FF
// becomes one "_".
QString cleanSaveName(const QString& name);
// "<folder>/invoice_<clean name>_<ms>.pdf".
QString savedPdfPath(const QString& folder, const QString& name, qint64 epochMs);

// The text as a URI component: UTF-8, every byte percent-encoded but A-Z a-z 0-9 - _ . ! ~ * ' ( ).
QByteArray uriComponent(const QString& text);
// The digits and "+" of a phone, in order.
QString dialablePhone(const QString& phone);
// The WhatsApp links to try, in order: the app with the phone, the app alone, the web with the
// phone, the web alone (the two with a phone only when it has a digit or "+").
QStringList whatsAppCandidates(const QString& phone, const QString& text);

}  // namespace kavlo::documents
