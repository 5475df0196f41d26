#pragma once
// The documents' tests: sample sales, the build of each document with fixed inputs, and poppler's
// command-line tools (pdfinfo, pdffonts, pdftotext, pdftoppm) run over the bytes.

#include "documents/core/shop_pdf.h"

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace doc_test {

// A sale of a few lines, one of them a pack line, with the shop's Arabic and Latin texts.
inline Json sale(const char* status = "paid") {
    Json s = Json::parse(R"j({
        "id": "s1", "docNo": "SI-000012", "invoiceName": "Ali Traders", "invoiceSerial": 12.0,
        "date": "2024-03-07T09:05:11.000", "total": 1250.0, "paidAmount": 400.0,
        "customerName": "Ali Traders", "customerPhone": "+222 36 12 34 56",
        "payments": [{"date": "2024-03-07T09:05:11.000", "amount": 300.0}, {"date": "2024-03-09T10:00:00.000", "amount": 100.0}],
        "items": [
            {"name": "أرز بسمتي", "qty": 4, "price": 2.5, "total": 10.0, "unit": "kg"},
            {"name": "Huile d'olive", "qty": 18, "price": 50.0, "total": 900.0, "unit": "bouteille",
             "factor": 6, "unitQty": 3, "unitPrice": 300.0},
            {"name": "Sucre", "qty": 2, "price": 170.0}
        ]})j");
    s["paymentStatus"] = status;
    return s;
}

inline TextMap shop() {
    TextMap m;
    m.set(QStringLiteral("name"), QStringLiteral("متجر النور Boutique"));
    m.set(QStringLiteral("phone"), QStringLiteral("+222 36 12 34 56"));
    m.set(QStringLiteral("address"), QStringLiteral("Nouakchott, Tevragh Zeina"));
    m.set(QStringLiteral("whatsapp"), QStringLiteral("+222 46 00 00 00"));
    return m;
}

inline kavlo::documents::ShopDocumentInputs inputs(const QString& language, Json record = sale(), bool quote = false) {
    kavlo::documents::ShopDocumentInputs in;
    in.currency = QStringLiteral("MRU");
    in.record = std::move(record);
    in.language = language;
    in.shop = shop();
    in.isQuote = quote;
    in.validUntil = quote ? QStringLiteral("2024-04-07") : QString();
    in.stamp = PayeStampMode::both;
    in.paymentNumbers = {{QStringLiteral("Bankily"), QStringLiteral("22 33 44 55"), QStringLiteral("bankily")},
                         {QStringLiteral("BMCI"), QStringLiteral("0001-2233"), QString()}};
    in.now = QDateTime(QDate(2025, 1, 2), QTime(8, 30));
    return in;
}

// A poppler tool's standard output; none when the tool is not installed.
inline std::optional<QString> tool(const QString& name, const QStringList& arguments) {
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty()) return std::nullopt;
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The bytes written to a file of the folder, for the tools.
inline QString written(const QTemporaryDir& dir, const QString& name, const QByteArray& pdf) {
    const QString path = QDir(dir.path()).filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(pdf);
    f.close();
    return path;
}

}  // namespace doc_test
