#pragma once
// The institution's documents for the tests: a profile with every header field, documents of each
// kind, the inputs of a build, and a reader of Code 128 bars in a page's picture.

#include "documents/core/institution_pdf.h"
#include "institution/core/inst_records.h"

#include <QImage>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace inst_doc_test {

using kavlo::institution::InstDocLine;
using kavlo::institution::InstDocument;
using kavlo::institution::InstPayment;

inline TextMap orgInfo() {
    TextMap m;
    const std::vector<std::pair<const char*, QString>> values{
        {"name", QStringLiteral("مؤسسة الأمل Al Amal SARL")},
        {"branch", QStringLiteral("Tevragh Zeina")},
        {"city", QStringLiteral("Nouakchott")},
        {"nif", QStringLiteral("  30012345  ")},
        {"rc", QStringLiteral("RC-2231")},
        {"email", QStringLiteral("contact@alamal.mr")},
        {"phone", QStringLiteral("+222 45 25 00 00")},
        {"whatsapp", QStringLiteral("+222 36 00 11 22")},
        {"iban", QStringLiteral("MR13 0002 0001 0100 0012 3456 753")},
        {"legalRep", QStringLiteral("Mohamed Salem")},
        {"legalNote", QStringLiteral("Société au capital de 1 000 000 MRU")},
        {"paymentTerms", QStringLiteral("30 jours")},
    };
    for (const auto& [key, value] : values) m.set(QString::fromLatin1(key), value);
    return m;
}

inline InstDocLine line(const char* kind, const QString& description, double qty, double price, const char* productId = nullptr,
                        const char* unit = "") {
    InstDocLine l;
    l.kind = QString::fromLatin1(kind);
    l.description = description;
    l.qty = qty;
    l.unitPrice = price;
    l.unit = QString::fromUtf8(unit);
    if (productId) l.productId = QString::fromLatin1(productId);
    return l;
}

inline InstPayment payment(const char* label, double amount, const char* due, const char* paid = nullptr) {
    InstPayment p;
    p.id = QString::fromLatin1(label);
    p.label = QString::fromUtf8(label);
    p.amount = amount;
    p.dueDate = QString::fromLatin1(due);
    if (paid) p.paidDate = QString::fromLatin1(paid);
    return p;
}

inline InstDocument document(const char* docType, std::vector<InstDocLine> lines, std::vector<InstPayment> payments = {}) {
    InstDocument d;
    d.id = QStringLiteral("doc-1");
    d.docNo = QStringLiteral("SI-000042");
    d.docType = QString::fromLatin1(docType);
    d.serial = QStringLiteral("FAC-2024-0012");
    d.status = QStringLiteral("sent");
    d.clientName = QStringLiteral("Sidi Ahmed");
    d.clientPhone = QStringLiteral("+222 22 33 44 55");
    d.issueDate = QStringLiteral("2024-03-07T09:05:11.000");
    d.lines = std::move(lines);
    d.payments = std::move(payments);
    return d;
}

// A quote or invoice of services and products with a project, a due date and notes.
inline InstDocument mixed(const char* docType = "invoice") {
    InstDocument d = document(docType, {line("service", QStringLiteral("تركيب الشبكة"), 3, 12.5, nullptr, "ساعة"),
                                        line("product", QStringLiteral("Câble réseau"), 2.5, 100, "P1", "m")});
    d.projectName = QStringLiteral("Projet Siège");
    d.dueDate = QStringLiteral("2024-04-07");
    d.taxRate = 7.5;
    d.notes = QStringLiteral("Livraison incluse");
    return d;
}

// An invoice of products only, printed as the commercial invoice.
inline InstDocument products(const char* paymentMode = "full") {
    InstDocument d = document("invoice", {line("product", QStringLiteral("Ordinateur portable"), 2, 30, "P1"),
                                          line("product", QStringLiteral("حبر الطابعة"), 0.5, 80, "P2")});
    d.paymentMode = QString::fromLatin1(paymentMode);
    return d;
}

inline kavlo::documents::InstitutionDocumentInputs inputs(const QString& language, InstDocument document) {
    kavlo::documents::InstitutionDocumentInputs in;
    in.currency = QStringLiteral("MRU");
    in.document = std::move(document);
    in.language = language;
    in.orgInfo = orgInfo();
    in.stamp = PayeStampMode::both;
    in.paymentNumbers = {{QStringLiteral("Bankily"), QStringLiteral("22 33 44 55"), QStringLiteral("bankily")}};
    in.now = QDateTime(QDate(2025, 1, 2), QTime(8, 30));
    in.servedBy = QStringLiteral("Aminata");
    in.productCodes = {{QStringLiteral("P1"), QStringLiteral("REF-001")}};
    return in;
}

// The texts of every Code 128 symbol found across a row of the picture, read bar by bar: each
// symbol is three bars and three spaces of 11 modules (the stop 13), its module width taken from
// its own runs; a symbol whose check value does not match is not answered.
std::vector<std::string> code128InRows(const QImage& picture, int fromRow, int toRow);

}  // namespace inst_doc_test
