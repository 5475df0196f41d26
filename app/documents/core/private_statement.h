#pragma once
// The deal statement: for one deal of one private account, the person, the deal, its figures, every
// receipt and every payment and the balance still due, as an A4 PDF (right to left in Arabic, as
// many pages as it needs) or as a CSV text for spreadsheets (a byte-order mark first). Files are
// named "kachf_<safe name>.pdf" / ".csv" in the documents folder. The labels come from the table's
// "inst_private_st_" keys in the language given. Pure functions of their arguments: the builders
// may run on a worker.

#include "institution/core/inst_private.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <optional>

namespace kavlo::institution {

// The organisation's name and the path of its logo, already checked to lie inside the documents
// folder (an empty path: no logo).
struct StatementOrg {
    QString name;
    QString logoPath;
};

// "dd/MM/yyyy" of an ISO-8601 text; an empty text when it is empty or no date.
QString statementDate(const QString& iso);
// One CSV cell: quoted when it holds a comma, a double quote, a line feed or a carriage return
// (inner quotes doubled). A cell a spreadsheet would run as a formula (one starting with "=", "+",
// "-", "@", a tab or a carriage return) is written with a leading apostrophe, so it stays text.
QString statementCsvCell(const QString& cell);
// A title fit for a file name: runs of anything but ASCII letters, digits, "_", Arabic letters
// (U+0600..U+06FF) and the blank removed, trimmed, blanks turned into "_"; "deal" when nothing is left.
QString statementSafeName(const QString& title);
// "kachf_" + the safe name of the deal's title (its product name when the title is empty) + "." + extension.
QString statementFileName(const PrivateDeal& deal, const QString& extension);

// Writes the bytes to "<folder>/<name>" (a file of that name is replaced), complete and flushed
// before it is used; the path, or nothing when it could not be written.
std::optional<QString> writeStatementFile(const QString& folder, const QString& name, const QByteArray& bytes);

QString dealStatementCsv(const PrivateAccount& account, const QString& currency, const PrivateDeal& deal,
                         const QString& language, const QDate& today);
// Throws documents::DocumentError when the faces cannot be loaded.
QByteArray dealStatementPdf(const PrivateAccount& account, const QString& currency, const PrivateDeal& deal,
                            const QString& language, const StatementOrg& org, const QDate& today);

}  // namespace kavlo::institution
