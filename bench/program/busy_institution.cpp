// Writes a busy institution into a copy of the signed-in profile: its quotes and invoices, its
// products and their dated lots in the institution's database ("inst_documents", "inst_products",
// "inst_expiry", each written by the records' own writers, so the texts are the stored form every
// device writes), the same texts as the synced base and as what the stand-in holds, and the
// preferences of an owner whose section is the institution, so the program starts on its home.
//
//   kavlo_busy_institution make --support DIR --standin FILE [--documents N] [--products N] [--lots N]
//                                [--language ar|en|fr]
//       N documents of 10 lines each (8 product lines, 2 service lines; one in five a quote, the
//       invoices holding their stock and, one in three, a payment), dated over the last year;
//       5,000 products (one in four tracked by expiry date) and 20,000 lots unless told. The stock
//       baseline is marked as run and the shared document counters follow the numbers given (the
//       products numbered too). Beside them the module's lists at a busy institution's size: 500
//       employees, 20,000 expenses, 2,000 contracts of 12 instalments and 50 accounts of 200
//       movements, dated over the last year, numbered as saved. The language is the profile's unless told.
//       Prints the stored bytes.
#include "institution/core/inst_lots.h"
#include "institution/core/inst_records.h"
#include "storage/record_list.h"
#include "utils/clock.h"
#include "utils/json_util.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QSettings>
#include <QStringList>
#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using kavlo::institution::InstDocLine;
using kavlo::institution::InstDocument;
using kavlo::institution::InstLots;
using kavlo::institution::InstPayment;
using kavlo::institution::InstProduct;

const char* kWorkspace = "KVL-9E24-92A8";  // the fixture's signed-in workspace
const char* kDevice = "9e2492a8-3d5c-4f40-b9d3-47fb725c0b33";
const char* kStoredAt = "2026-12-14T16:00:00.000";

QString numbered(const char* prefix, int n) { return QStringLiteral("%1-%2").arg(QLatin1String(prefix)).arg(n, 6, 10, QLatin1Char('0')); }

std::vector<InstProduct> makeProducts(int count, std::mt19937& rng) {
    std::uniform_int_distribution<int> price(5, 900), stock(50, 4000);
    static const char* const categories[] = {"Medicines", "Supplies", "Equipment", "Stationery", "Cleaning"};
    std::vector<InstProduct> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        InstProduct p;
        p.id = QStringLiteral("17000%1").arg(i, 8, 10, QLatin1Char('0'));
        p.docNo = numbered("P", i + 1);  // numbered, as every product a device saved
        p.name = QStringLiteral("Product %1").arg(i + 1);
        p.code = QStringLiteral("C%1").arg(100000 + i);
        p.category = QString::fromLatin1(categories[i % 5]);
        p.unit = QStringLiteral("piece");
        p.buyPrice = price(rng);
        p.sellPrice = p.buyPrice * 1.25;
        p.qty = stock(rng);
        p.minQty = 10;
        p.createdAt = QStringLiteral("2025-01-02T09:00:00.000");
        out.push_back(std::move(p));
    }
    return out;
}

std::vector<InstDocument> makeDocuments(int count, const std::vector<InstProduct>& products, const QDate& today,
                                        std::mt19937& rng, int& invoices, int& quotes) {
    std::uniform_int_distribution<std::size_t> product(0, products.size() - 1);
    std::uniform_int_distribution<int> qty(1, 5), client(1, 800), minute(0, 600);
    std::vector<InstDocument> out;
    out.reserve(static_cast<std::size_t>(count));
    invoices = 0;
    quotes = 0;
    for (int i = 0; i < count; ++i) {
        InstDocument d;
        d.id = QStringLiteral("18000%1").arg(i, 8, 10, QLatin1Char('0'));
        const bool quote = i % 5 == 4;
        d.docType = quote ? QStringLiteral("quote") : QStringLiteral("invoice");
        d.docNo = quote ? numbered("QT", ++quotes) : numbered("SI", ++invoices);
        d.status = quote ? QStringLiteral("sent") : (i % 50 == 0 ? QStringLiteral("cancelled") : QStringLiteral("sent"));
        const int c = client(rng);
        d.clientName = QStringLiteral("Client %1").arg(c);
        d.clientPhone = QStringLiteral("+2224%1").arg(1000000 + c);
        d.projectName = QStringLiteral("Project %1").arg(c % 40);
        // Spread over the last year, oldest first, as they were written.
        const QDate day = today.addDays(-365 + (365 * i) / count);
        d.issueDate = QDateTime(day, QTime(8, 0).addSecs(60 * minute(rng))).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        for (int l = 0; l < 8; ++l) {
            const InstProduct& p = products[product(rng)];
            InstDocLine line;
            line.kind = QStringLiteral("product");
            line.description = p.name;
            line.productId = p.id;
            line.qty = qty(rng);
            line.unit = p.unit;
            line.unitPrice = p.sellPrice;
            d.lines.push_back(std::move(line));
        }
        for (const char* service : {"Delivery", "Installation"}) {
            InstDocLine line;
            line.description = QString::fromLatin1(service);
            line.unitPrice = 150;
            d.lines.push_back(std::move(line));
        }
        d.taxRate = i % 3 == 0 ? 16 : 0;
        if (!quote && i % 3 == 0) {
            InstPayment paid;
            paid.id = QStringLiteral("19000%1").arg(i, 8, 10, QLatin1Char('0'));
            paid.label = QStringLiteral("Advance");
            paid.amount = d.total() / 2;
            paid.paidDate = day.toString(Qt::ISODate);
            d.paymentMode = QStringLiteral("installments");
            d.payments.push_back(std::move(paid));
        }
        if (!quote && d.status != QLatin1String("cancelled")) d.stockApplied = d.productQuantities();
        d.createdAt = d.issueDate;
        out.push_back(std::move(d));
    }
    return out;
}

// The lots, spread over the products (the tracked ones first), expiring over the next two years.
std::string makeLots(int count, const std::vector<InstProduct>& products, const QDate& today, const Clock& clock) {
    InstLots lots(std::nullopt, today);
    const std::size_t tracked = products.size() / 4;
    for (std::size_t i = 0; i < tracked; ++i) lots.setTracked(products[i].id, true);
    for (int i = 0; i < count; ++i) {
        const InstProduct& p = products[static_cast<std::size_t>(i) % products.size()];
        const QString expiry = today.addDays(30 + (i * 7) % 700).toString(Qt::ISODate);
        lots.addLot(p.id, expiry, 20 + i % 80, clock, QStringLiteral("L%1").arg(i + 1));
    }
    return lots.text().value_or("{}");
}

// The module's lists, dated over the last year up to today (so this month has its figures).
struct StaffLists {
    std::vector<Json> employees, expenses, contracts, banks;
};

StaffLists makeStaffLists(const QDate& today, std::mt19937& rng) {
    std::uniform_int_distribution<int> salary(300, 2500), amount(5, 900), daysBack(0, 364);
    static const char* const categories[] = {"rent", "utilities", "transport", "supplies", "maintenance", "salaries", "other"};
    const auto iso = [](const QDate& d) { return d.toString(Qt::ISODate).toStdString(); };
    StaffLists out;
    for (int i = 0; i < 500; ++i)
        out.employees.push_back(Json{{"docNo", numbered("EMP", i + 1).toStdString()}, {"name", "Employee " + std::to_string(i + 1)},
                                     {"position", "Nurse"}, {"salary", salary(rng)}, {"paid", i % 4 != 0},
                                     {"salaryDate", iso(today.addDays(-(i % 20)))}, {"hireDate", "2023-01-02"}});
    for (int i = 0; i < 20000; ++i) {
        const QDate day = today.addDays(-daysBack(rng));
        out.expenses.push_back(Json{{"docNo", numbered("EXP", i + 1).toStdString()},
                                    {"title", i % 5 == 0 ? "" : "Expense " + std::to_string(i + 1)},
                                    {"category", categories[i % 7]}, {"amount", amount(rng)}, {"date", iso(day)},
                                    {"createdAt", (iso(day) + "T09:00:00.000")}});
    }
    for (int i = 0; i < 2000; ++i) {
        const QDate start = today.addDays(-daysBack(rng));
        Json instalments = Json::array();
        for (int m = 0; m < 12; ++m) {
            const QDate due = start.addMonths(m);
            instalments.push_back(Json{{"id", "20000" + std::to_string(i * 12 + m)}, {"amount", 250.0}, {"date", iso(due)},
                                       {"paid", due <= today && m % 3 != 2}, {"serial", ""}, {"note", ""}});
        }
        out.contracts.push_back(Json{{"id", "21000" + std::to_string(i)}, {"docNo", numbered("CTR", i + 1).toStdString()},
                                     {"title", "Contract " + std::to_string(i + 1)}, {"client", "Client " + std::to_string(i % 800)},
                                     {"startDate", iso(start)}, {"endDate", iso(start.addYears(1))}, {"value", 3000.0},
                                     {"invoices", instalments}});
    }
    for (int i = 0; i < 50; ++i) {
        Json moves = Json::array();
        for (int m = 0; m < 200; ++m)
            moves.push_back(Json{{"type", m % 3 == 0 ? "withdraw" : "deposit"}, {"amount", amount(rng)},
                                 {"date", iso(today.addDays(-daysBack(rng)))}, {"note", ""}});
        out.banks.push_back(Json{{"docNo", numbered("BA", i + 1).toStdString()}, {"name", "Account " + std::to_string(i + 1)},
                                 {"type", i % 5 == 0 ? "cash" : "bank"}, {"opening", 5000.0}, {"transactions", moves}});
    }
    return out;
}

int make(const QString& support, const QString& standin, int documentCount, int productCount, int lotCount,
         const QString& language) {
    const QDate today = QDate::currentDate();
    const SystemClock clock;
    std::mt19937 rng(17);
    const std::vector<InstProduct> products = makeProducts(productCount, rng);
    int invoices = 0, quotes = 0;
    const std::vector<InstDocument> documents = makeDocuments(documentCount, products, today, rng, invoices, quotes);
    std::vector<Json> productRows, documentRows;
    productRows.reserve(products.size());
    for (const InstProduct& p : products) productRows.push_back(p.toMap());
    documentRows.reserve(documents.size());
    for (const InstDocument& d : documents) documentRows.push_back(d.toMap());
    const StaffLists staff = makeStaffLists(today, rng);

    const std::vector<std::pair<std::string, std::string>> lists = {
        {"inst_documents", RecordList::encodeRows(documentRows)},
        {"inst_products", RecordList::encodeRows(productRows)},
        {"inst_expiry", makeLots(lotCount, products, today, clock)},
        {"inst_stock_baseline_v2", "1"},
        {"org_info", R"({"name":"Busy institution","phone":"+22244332211","address":"Nouakchott"})"},
        {"employees", RecordList::encodeRows(staff.employees)},
        {"expenses", RecordList::encodeRows(staff.expenses)},
        {"contracts", RecordList::encodeRows(staff.contracts)},
        {"banks", RecordList::encodeRows(staff.banks)},
    };
    const std::string counters = json::dump(Json{{"SI", invoices}, {"QT", quotes}, {"P", productCount}, {"EMP", staff.employees.size()},
                                                 {"EXP", staff.expenses.size()}, {"CTR", staff.contracts.size()}, {"BA", staff.banks.size()}});

    SQLite::Database institution((support + QStringLiteral("/institution.db")).toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Database main((support + QStringLiteral("/kavlo.db")).toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Database meta((support + QStringLiteral("/sync_meta.db")).toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Database server(standin.toStdString(), SQLite::OPEN_READWRITE);
    // Received well before the device's last pull, so the first pull finds nothing new.
    const qint64 receivedUs = QDateTime::fromString(QStringLiteral("2026-12-14T15:00:00Z"), Qt::ISODate).toMSecsSinceEpoch() * 1000;
    SQLite::Transaction institutionTx(institution), mainTx(main), metaTx(meta), serverTx(server);
    std::size_t stored = 0;
    const auto put = [&](SQLite::Database& local, const char* dbName, const std::string& key, const std::string& text) {
        SQLite::Statement q(local, "INSERT OR REPLACE INTO kv_blobs (key, data, updated_at) VALUES (?, ?, ?)");
        q.bind(1, key);
        q.bindNoCopy(2, text);
        q.bind(3, kStoredAt);
        q.exec();
        SQLite::Statement b(meta, "INSERT OR REPLACE INTO base (db_name, key, data) VALUES (?, ?, ?)");
        b.bind(1, dbName);
        b.bind(2, key);
        b.bindNoCopy(3, text);
        b.exec();
        SQLite::Statement s(server, "INSERT OR REPLACE INTO sync_blobs (workspace_id, db_name, key, data, updated_at,"
                                    " received_us, device_id) VALUES (?, ?, ?, ?, ?, ?, ?)");
        s.bind(1, kWorkspace);
        s.bind(2, dbName);
        s.bind(3, key);
        s.bindNoCopy(4, text);
        s.bind(5, kStoredAt);
        s.bind(6, static_cast<int64_t>(receivedUs));
        s.bind(7, kDevice);
        s.exec();
        stored += text.size();
    };
    for (const auto& [key, text] : lists) put(institution, "institution", key, text);
    put(main, "kavlo", "kavlo_doc_counters", counters);
    institutionTx.commit();
    mainTx.commit();
    metaTx.commit();
    serverTx.commit();

    // An owner whose section is the institution (of goods and services: every module key).
    QSettings prefs(support + QStringLiteral("/preferences.ini"), QSettings::IniFormat);
    prefs.setValue(QStringLiteral("accountTypes"), QStringList{QStringLiteral("institution")});
    prefs.setValue(QStringLiteral("activeSection"), QStringLiteral("institution"));
    prefs.setValue(QStringLiteral("lastAccountType"), QStringLiteral("institution"));
    prefs.setValue(QStringLiteral("institutionType"), QStringLiteral("both"));
    if (!language.isEmpty()) prefs.setValue(QStringLiteral("language"), language);
    prefs.sync();
    if (prefs.status() != QSettings::NoError) {
        std::fprintf(stderr, "cannot write the preferences\n");
        return 1;
    }
    std::printf("stored_bytes %zu\ndocuments_bytes %zu\n", stored, lists[0].second.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const auto value = [&](const char* name, int fallback) {
        const qsizetype i = args.indexOf(QString::fromLatin1(name));
        return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
    };
    const auto text = [&](const char* name) {
        const qsizetype i = args.indexOf(QString::fromLatin1(name));
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
    };
    if (args.value(1) == QLatin1String("make") && !text("--support").isEmpty() && !text("--standin").isEmpty())
        return make(text("--support"), text("--standin"), value("--documents", 50000), value("--products", 5000),
                    value("--lots", 20000), text("--language"));
    std::fprintf(stderr, "usage: %s make --support DIR --standin FILE [--documents N] [--products N] [--lots N] [--language L]\n",
                 argv[0]);
    return 2;
}
