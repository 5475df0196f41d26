// Writes a busy institution into a copy of the signed-in profile: its quotes and invoices, its
// products and their dated lots in the institution's database ("inst_documents", "inst_products",
// "inst_expiry", each written by the records' own writers, so the texts are the stored form every
// device writes), the same texts as the synced base and as what the stand-in holds, and the
// preferences of an owner whose section is the institution, so the program starts on its home.
// Beside them the module's own lists: employees with their pay sheets, running expenses, contracts
// with their instalments (written by the contracts' own form writers), and bank and cash accounts
// with their movements, each in the stored form its screen writes.
//
//   kavlo_busy_institution make --support DIR --standin FILE [--documents N] [--products N] [--lots N]
//       [--employees N] [--expenses N] [--contracts N] [--accounts N] [--movements N] [--language ar|en|fr]
//       [--seller-password P]
//       N documents of 10 lines each (8 product lines, 2 service lines; one in five a quote, the
//       invoices holding their stock and, one in three, a payment), dated over the last year;
//       20,000 products (one in four tracked by expiry date) and 50,000 lots, 500 employees (12
//       entries each), 20,000 expenses, 2,000 contracts (6 instalments each), 50 accounts sharing
//       50,000 movements unless told. The stock baseline is marked as run and the shared document
//       counters follow the numbers given (the products and the module's lists numbered too). The
//       language is the profile's unless told. With a seller's password, a seller "Bench seller" with
//       it is added to the staff accounts (the cash desk's step signs in as that seller).
//       Prints the stored bytes.
#include "institution/core/inst_contracts.h"
#include "institution/core/inst_lots.h"
#include "institution/core/inst_records.h"
#include "models/seller_account.h"
#include "storage/record_list.h"
#include "utils/clock.h"
#include "utils/json_util.h"
#include "utils/time_text.h"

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

QString localDay(const QDate& day) { return timetext::localIso(QDateTime(day, QTime(0, 0))); }

// Employees with a year of pay sheet: a monthly pay, and now and then an advance, a bonus or a
// deduction; the next salary date in the coming month, as a pay leaves it.
std::vector<Json> makeEmployees(int count, const QDate& today) {
    static const char* const positions[] = {"Accountant", "Driver", "Technician", "Clerk", "Nurse"};
    static const char* const extras[] = {"advance", "bonus", "deduction"};
    std::vector<Json> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double salary = 15000 + 500 * (i % 20);
        Json e = Json::object();
        e["name"] = QStringLiteral("Employee %1").arg(i + 1).toStdString();
        e["position"] = positions[i % 5];
        e["phone"] = QStringLiteral("+2223%1").arg(1000000 + i).toStdString();
        e["salary"] = salary;
        e["hireDate"] = localDay(today.addYears(-2).addDays(i % 300)).toStdString();
        e["salaryDate"] = localDay(today.addDays(1 + i % 28)).toStdString();
        e["paid"] = false;
        Json entries = Json::array();
        for (int m = 11; m >= 0; --m) {
            const QDate day = today.addMonths(-m).addDays(-(i % 28));
            if (m % 4 == 1) {
                Json extra = Json::object();
                extra["type"] = extras[(i + m) % 3];
                extra["amount"] = salary / 10;
                extra["note"] = "";
                extra["date"] = localDay(day.addDays(-10)).toStdString();
                entries.push_back(std::move(extra));
            }
            Json pay = Json::object();
            pay["type"] = "pay";
            pay["amount"] = salary;
            pay["note"] = "";
            pay["date"] = localDay(day).toStdString();
            entries.push_back(std::move(pay));
        }
        e["transactions"] = std::move(entries);
        e["docNo"] = numbered("EMP", i + 1).toStdString();
        out.push_back(std::move(e));
    }
    return out;
}

// Running expenses over the last year, newest first (as new ones are put at the top).
std::vector<Json> makeExpenses(int count, const QDate& today) {
    static const char* const categories[] = {"rent", "utilities", "maintenance", "other"};
    std::vector<Json> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Json e = Json::object();
        e["title"] = QStringLiteral("Expense %1").arg(count - i).toStdString();
        e["amount"] = 200.0 + (i * 37) % 5000;
        e["category"] = categories[i % 4];
        e["date"] = timetext::localIso(QDateTime(today.addDays(-(365 * i) / count), QTime(9, 0).addSecs(i % 600))).toStdString();
        e["docNo"] = numbered("EXP", count - i).toStdString();
        out.push_back(std::move(e));
    }
    return out;
}

// Contracts with their instalments, each through the contract form's own writers.
std::vector<Json> makeContracts(int count, const QDate& today) {
    std::vector<Json> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        RecordList one;
        kavlo::institution::ContractForm form;
        form.client = QStringLiteral("Client %1").arg(1 + i % 800);
        form.phone = QStringLiteral("+2224%1").arg(1000000 + i % 800);
        form.title = QStringLiteral("Contract %1").arg(i + 1);
        form.valueText = QString::number(60000 + 1000 * (i % 50));
        form.start = QDateTime(today.addDays(-(i % 365)), QTime(0, 0));
        if (i % 3 != 0) form.end = QDateTime(today.addDays(30 + i % 400), QTime(0, 0));
        form.monthlyRecurring = i % 4 == 0;
        auto ref = kavlo::institution::addContract(one, form);
        for (int k = 0; ref && k < 6; ++k) {
            kavlo::institution::InstalmentForm entry;
            entry.amountText = QString::number(10000 + 500 * (i % 10));
            entry.note = QStringLiteral("Instalment %1").arg(k + 1);
            entry.date = form.start.addMonths(k);
            entry.paid = k < 3;
            ref = kavlo::institution::addInstalment(one, ref.value(), entry);
        }
        if (!ref) continue;
        for (const Json& row : one.rows.view()) {
            Json record = row;
            record["docNo"] = numbered("CTR", i + 1).toStdString();
            out.push_back(std::move(record));
        }
    }
    return out;
}

// Accounts with their movements spread over them, newest first: deposits and withdrawals, and
// transfers written as their two legs, each naming the other account.
std::vector<Json> makeAccounts(int count, int movements, const QDate& today) {
    static const char* const types[] = {"bank", "cash", "pocket"};
    std::vector<Json> out;
    out.reserve(static_cast<std::size_t>(count));
    const qint64 createdMs = QDateTime(today.addYears(-2), QTime(9, 0)).toMSecsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        Json a = Json::object();
        a["id"] = std::to_string(createdMs + i);
        a["name"] = QStringLiteral("Account %1").arg(i + 1).toStdString();
        a["type"] = types[i % 3];
        a["opening"] = 500000.0;
        a["transactions"] = Json::array();
        a["docNo"] = numbered("BA", i + 1).toStdString();
        out.push_back(std::move(a));
    }
    const auto movement = [](const char* type, double amount, const std::string& date) {
        Json m = Json::object();
        m["type"] = type;
        m["amount"] = amount;
        m["note"] = "";
        m["date"] = date;
        return m;
    };
    // Oldest first, each put at the top of its account.
    for (int n = 0; count > 1 && n < movements;) {
        const std::string date = timetext::localIso(QDateTime(today.addDays(-365 + (365 * n) / movements), QTime(10, 0))).toStdString();
        const std::size_t at = static_cast<std::size_t>(n) % out.size();
        Json& list = out[at]["transactions"];
        if (n % 5 == 4) {
            const std::size_t to = (at + 1) % out.size();
            Json leg = movement("transfer_out", 300, date);
            leg["linkedAccountId"] = out[to]["id"];
            Json back = movement("transfer_in", 300, date);
            back["linkedAccountId"] = out[at]["id"];
            list.insert(list.begin(), std::move(leg));
            out[to]["transactions"].insert(out[to]["transactions"].begin(), std::move(back));
            n += 2;
        } else {
            list.insert(list.begin(), movement(n % 2 ? "withdraw" : "deposit", 100.0 + n % 900, date));
            ++n;
        }
    }
    return out;
}

struct Sizes {
    int documents, products, lots, employees, expenses, contracts, accounts, movements;
    QString language;  // empty: the profile's
    QString sellerPassword;  // empty: no seller added
};

// The profile's staff accounts with a seller added, "Bench seller" with the given password, in
// the stored form the owner's user management writes.
std::string withBenchSeller(SQLite::Database& main, const QString& password) {
    std::vector<Json> rows;
    SQLite::Statement q(main, "SELECT data FROM kv_blobs WHERE key = 'kavlo_app_users'");
    if (q.executeStep())
        if (const std::optional<Json> stored = json::parse(q.getColumn(0).getString()); stored && stored->is_array())
            rows.assign(stored->begin(), stored->end());
    SellerAccount seller;
    seller.id = QStringLiteral("1765000000000001");
    seller.name = QStringLiteral("Bench seller");
    seller.password = SellerAccount::hashPassword(password);
    seller.createdAt = QDateTime::fromString(QStringLiteral("2026-12-01T09:00:00Z"), Qt::ISODate);
    seller.cashBox = true;
    rows.push_back(seller.toJson());
    return RecordList::encodeRows(rows);
}

int make(const QString& support, const QString& standin, const Sizes& n) {
    const QDate today = QDate::currentDate();
    const SystemClock clock;
    std::mt19937 rng(17);
    const std::vector<InstProduct> products = makeProducts(n.products, rng);
    int invoices = 0, quotes = 0;
    const std::vector<InstDocument> documents = makeDocuments(n.documents, products, today, rng, invoices, quotes);
    std::vector<Json> productRows, documentRows;
    productRows.reserve(products.size());
    for (const InstProduct& p : products) productRows.push_back(p.toMap());
    documentRows.reserve(documents.size());
    for (const InstDocument& d : documents) documentRows.push_back(d.toMap());

    const std::vector<std::pair<std::string, std::string>> lists = {
        {"inst_documents", RecordList::encodeRows(documentRows)},
        {"inst_products", RecordList::encodeRows(productRows)},
        {"inst_expiry", makeLots(n.lots, products, today, clock)},
        {"employees", RecordList::encodeRows(makeEmployees(n.employees, today))},
        {"expenses", RecordList::encodeRows(makeExpenses(n.expenses, today))},
        {"contracts", RecordList::encodeRows(makeContracts(n.contracts, today))},
        {"banks", RecordList::encodeRows(makeAccounts(n.accounts, n.movements, today))},
        {"inst_stock_baseline_v2", "1"},
        {"org_info", R"({"name":"Busy institution","phone":"+22244332211","address":"Nouakchott"})"},
    };
    const std::string counters = json::dump(Json{{"SI", invoices}, {"QT", quotes}, {"P", n.products}, {"EMP", n.employees},
                                                {"EXP", n.expenses}, {"CTR", n.contracts}, {"BA", n.accounts}});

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
    if (!n.sellerPassword.isEmpty()) put(main, "kavlo", "kavlo_app_users", withBenchSeller(main, n.sellerPassword));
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
    if (!n.language.isEmpty()) prefs.setValue(QStringLiteral("language"), n.language);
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
        return make(text("--support"), text("--standin"),
                    Sizes{value("--documents", 50000), value("--products", 20000), value("--lots", 50000),
                          value("--employees", 500), value("--expenses", 20000), value("--contracts", 2000),
                          value("--accounts", 50), value("--movements", 50000), text("--language"),
                          text("--seller-password")});
    std::fprintf(stderr,
                 "usage: %s make --support DIR --standin FILE [--documents N] [--products N] [--lots N] [--employees N]"
                 " [--expenses N] [--contracts N] [--accounts N] [--movements N] [--language L] [--seller-password P]\n",
                 argv[0]);
    return 2;
}
