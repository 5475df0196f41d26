// Writes a busy shop into a copy of the signed-in profile, in the format of the program's first
// version (schema 3: each list one text in kv_blobs; sync_meta.db holding the synced base), and the
// same lists into the stand-in's data as what the server holds, so the program starts on it as an
// owner who upgraded would: the migration, the first pull, the notification checks and the loads
// all meet a shop of that size.
//
//   kavlo_busy_profile make --support DIR --standin FILE --sales N --remote FILE
//       the book (N sales of 3-6 lines, 20,000 products, 50,000 lots, 5,000 customers with their
//       entries, 1,000 suppliers, a year of purchases, expenses and cash movements, dates ending
//       today) in DIR's kavlo.db and sync_meta.db and in the stand-in's FILE; the sales carry 100
//       changes made here and not yet pushed, which the stand-in refuses until told otherwise, and
//       FILE (--remote) gets the sales as another device changed them (100 other rows). Prints the
//       stored bytes. With --bookkeeping every row carries what the store engine keeps in the rows
//       it writes ("_sync": a version and a key; the changed rows also the dot of their changed
//       field), as a book kept by this version holds it, and the two devices' changes are two
//       replicas' edits that never saw each other.
//   kavlo_busy_profile remote --standin FILE --sync URL --remote FILE
//       the refusal ends, and the other device pushes its sales to the stand-in's sync server at
//       URL as a device pushes them (its own grant, the server's text it merged from named by its
//       digest): the next pull merges 100 + 100 changed rows. Prints the push's time.
#include "../shop_generator.h"
#include "storage/record_list.h"

#include "utils/json_compact.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

const char* kWorkspace = "KVL-9E24-92A8";   // the fixture's signed-in workspace
const char* kDevice = "9e2492a8-3d5c-4f40-b9d3-47fb725c0b33";
const char* kOtherDevice = "bench-other-device";
const char* kOtherGrant = "kvg_bench-other-device";  // the other device's sign-in
const char* kStoredAt = "2026-12-14T16:00:00.000";

// Moves every "date" of 2024 (the generator's year) so that its last day is today.
void shiftDates(Json& value, int days) {
    if (value.is_object()) {
        for (auto& [name, field] : value.items()) {
            if ((name == "date" || name == "expiry") && field.is_string()) {
                const std::string text = field.get<std::string>();
                const QDate day = QDate::fromString(QString::fromStdString(text.substr(0, 10)), Qt::ISODate);
                if (day.isValid()) field = day.addDays(days).toString(Qt::ISODate).toStdString() + text.substr(10);
            } else {
                shiftDates(field, days);
            }
        }
    } else if (value.is_array()) {
        for (Json& item : value) shiftDates(item, days);
    }
}

// The sales of the payments generator with their lines: 3 to 6 products each, priced so the lines
// add up to the sale's total, each line with the lots it was taken from. Newest first, as the sale
// editor stores them.
std::vector<Json> salesWithLines(bench::ShopBook& book) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> lineCount(3, 6), qty(1, 12), lotPick(1, 2);
    std::uniform_int_distribution<std::size_t> product(0, book.stock.products.size() - 1);
    std::map<std::string, std::vector<std::string>> lotsOf;
    for (const Json& lot : book.stock.lots) lotsOf[lot["item"].get<std::string>()].push_back(lot["id"].get<std::string>());
    std::vector<Json> sales;
    sales.reserve(book.trade.sales.size());
    int serial = 0;
    for (Json& sale : book.trade.sales) {
        const double total = sale["total"].get<double>();
        const int count = lineCount(rng);
        std::vector<int> q(static_cast<std::size_t>(count));
        int units = 0;
        for (int& v : q) units += (v = qty(rng));
        Json items = Json::array();
        for (int l = 0; l < count; ++l) {
            const Json& p = book.stock.products[product(rng)];
            const std::string name = p["name"].get<std::string>();
            const double price = total / units;
            Json line = Json::object();
            line["name"] = name;
            line["barcode"] = p["barcode"];
            line["qty"] = q[static_cast<std::size_t>(l)];
            line["price"] = price;
            line["total"] = price * q[static_cast<std::size_t>(l)];  // as the sale editor writes a line
            line["cost"] = p["buyPrice"];
            line["unit"] = "piece";
            Json lots = Json::array();
            const auto& ids = lotsOf[name];
            for (int k = 0, n = std::min<int>(lotPick(rng), static_cast<int>(ids.size())); k < n; ++k)
                lots.push_back(Json{{"batchId", ids[static_cast<std::size_t>(k)]}, {"qty", q[static_cast<std::size_t>(l)]}, {"cost", p["buyPrice"]}});
            line["lots"] = std::move(lots);
            items.push_back(std::move(line));
        }
        sale["invoiceSerial"] = ++serial;
        sale["invoiceName"] = "Invoice " + std::to_string(serial);
        sale["priceType"] = "retail";
        sale["items"] = std::move(items);
        sale["seller"] = "Mariem";
        sale["sellerId"] = "1797264706140331";
        sale["note"] = "";
        sales.push_back(std::move(sale));
    }
    std::reverse(sales.begin(), sales.end());
    return sales;
}

// The replicas of the bookkeeping variant: the one that wrote the book, this device, the other.
constexpr const char* kMaker = "a0b0c0d0";
constexpr const char* kHere = "b1b2b3b4";
constexpr const char* kThere = "c1c2c3c4";

// Row i as the engine wrote it on the book's maker (its version, a key of its own).
void addBookkeeping(std::vector<Json>& rows, const char* list) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        char key[17];
        std::snprintf(key, sizeof key, "%02x%014zx", static_cast<unsigned>(list[6]) & 0xffu, i);
        rows[i]["_sync"] = Json{{"v", Json{{kMaker, static_cast<std::uint64_t>(i + 1)}}}, {"k", key}};
    }
}

std::vector<Json> withNotes(std::vector<Json> rows, std::size_t from, std::size_t count, const char* note,
                            const char* replica = nullptr) {
    for (std::size_t i = from; i < from + count && i < rows.size(); ++i) {
        Json sync = rows[i].contains("_sync") ? rows[i]["_sync"] : Json();
        rows[i].erase("_sync");
        rows[i]["note"] = note;
        if (replica && sync.is_object()) {
            sync["v"][replica] = 2;
            Json ordered = Json{{"v", sync["v"]}, {"f", Json{{"note", std::string(replica) + ":2"}}}, {"k", sync["k"]}};
            rows[i]["_sync"] = std::move(ordered);
        }
    }
    return rows;
}

void putServer(SQLite::Database& server, const std::string& key, const std::string& text, const std::string& updatedAt,
               qint64 receivedUs, const char* device) {
    SQLite::Statement q(server, "INSERT OR REPLACE INTO sync_blobs (workspace_id, db_name, key, data, updated_at, received_us,"
                                " device_id) VALUES (?, 'kavlo', ?, ?, ?, ?, ?)");
    q.bind(1, kWorkspace);
    q.bind(2, key);
    q.bindNoCopy(3, text);
    q.bind(4, updatedAt);
    q.bind(5, static_cast<int64_t>(receivedUs));
    q.bind(6, device);
    q.exec();
}

int make(const QString& support, const QString& standin, int salesCount, const QString& remotePath, bool bookkeeping) {
    const QDate today = QDate::currentDate();
    bench::ShopShape shape;
    shape.today = today;
    bench::ShopBook book{bench::makeShop(shape), bench::paymentsShop(salesCount)};
    const int shift = static_cast<int>(QDate(2024, 12, 31).daysTo(today));
    for (auto* list : {&book.trade.sales, &book.trade.customers, &book.trade.suppliers, &book.trade.purchases,
                       &book.trade.expenses, &book.trade.movements}) {
        for (Json& row : *list) shiftDates(row, shift);
    }
    // A shop this program has run: every product, party and purchase carries its number (a book
    // from before numbers were kept gets them at its first save, once: measured apart).
    bench::numberRows(book.stock.products, "P");
    bench::numberRows(book.trade.customers, "C");
    bench::numberRows(book.trade.suppliers, "S");
    bench::numberRows(book.trade.purchases, "PI");
    std::vector<Json> sales = salesWithLines(book);
    if (bookkeeping) {
        addBookkeeping(sales, "kavlo_sales");
        addBookkeeping(book.stock.products, "kavlo_inventory");
        addBookkeeping(book.stock.lots, "kavlo_stock_batches");
        addBookkeeping(book.trade.customers, "kavlo_customers");
        addBookkeeping(book.trade.suppliers, "kavlo_suppliers");
        addBookkeeping(book.trade.purchases, "kavlo_purchases");
        addBookkeeping(book.trade.expenses, "kavlo_expenses");
        addBookkeeping(book.trade.movements, "kavlo_cash_transactions");
    }
    const std::size_t n = sales.size();
    const std::string baseSales = RecordList::encodeRows(sales);
    const std::string localSales =
        RecordList::encodeRows(withNotes(sales, n - 100, 100, "Changed here", bookkeeping ? kHere : nullptr));
    const std::string remoteSales =
        RecordList::encodeRows(withNotes(sales, 0, 100, "Changed on the other device", bookkeeping ? kThere : nullptr));

    std::vector<std::pair<std::string, std::string>> lists = {
        {"kavlo_inventory", RecordList::encodeRows(book.stock.products)},
        {"kavlo_stock_batches", RecordList::encodeRows(book.stock.lots)},
        {"kavlo_customers", RecordList::encodeRows(book.trade.customers)},
        {"kavlo_suppliers", RecordList::encodeRows(book.trade.suppliers)},
        {"kavlo_purchases", RecordList::encodeRows(book.trade.purchases)},
        {"kavlo_expenses", RecordList::encodeRows(book.trade.expenses)},
        {"kavlo_cash_transactions", RecordList::encodeRows(book.trade.movements)},
        {"kavlo_bank_accounts", R"([{"id":"1700000000000001","name":"BMCI"},{"id":"1700000000000002","name":"BNM"}])"},
        {"kavlo_shopinfo", R"({"name":"Busy shop","phone":"+22244332211","address":"Nouakchott","logo":""})"},
    };

    SQLite::Database local((support + QStringLiteral("/kavlo.db")).toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Database meta((support + QStringLiteral("/sync_meta.db")).toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Database server(standin.toStdString(), SQLite::OPEN_READWRITE);
    // Received by the server well before the device's last pull ("lastServerSyncAt"), so the first
    // pull finds nothing new but the other device's change the benchmark sends later.
    const qint64 receivedUs = QDateTime::fromString(QStringLiteral("2026-12-14T15:00:00Z"), Qt::ISODate).toMSecsSinceEpoch() * 1000;
    SQLite::Transaction localTx(local), metaTx(meta), serverTx(server);
    std::size_t stored = 0;
    const auto put = [&](const std::string& key, const std::string& here, const std::string& base) {
        SQLite::Statement q(local, "INSERT OR REPLACE INTO kv_blobs (key, data, updated_at) VALUES (?, ?, ?)");
        q.bind(1, key);
        q.bindNoCopy(2, here);
        q.bind(3, kStoredAt);
        q.exec();
        SQLite::Statement b(meta, "INSERT OR REPLACE INTO base (db_name, key, data) VALUES ('kavlo', ?, ?)");
        b.bind(1, key);
        b.bindNoCopy(2, base);
        b.exec();
        putServer(server, key, base, kStoredAt, receivedUs, kDevice);
        stored += here.size();
    };
    for (const auto& [key, text] : lists) put(key, text, text);
    put("kavlo_sales", localSales, baseSales);
    // The 100 changes made here are pending; the server refuses them until the benchmark's pull.
    SQLite::Statement pending(meta, "INSERT OR REPLACE INTO pending (db_name, key, updated_at) VALUES ('kavlo', 'kavlo_sales', ?)");
    pending.bind(1, kStoredAt);
    pending.exec();
    SQLite::Statement refuse(server, "INSERT OR IGNORE INTO sync_rejects (workspace_id, db_name, key) VALUES (?, 'kavlo', 'kavlo_sales')");
    refuse.bind(1, kWorkspace);
    refuse.exec();
    localTx.commit();
    metaTx.commit();
    serverTx.commit();

    QFile remote(remotePath);
    if (!remote.open(QIODevice::WriteOnly) || remote.write(remoteSales.data(), static_cast<qint64>(remoteSales.size())) !=
                                                  static_cast<qint64>(remoteSales.size())) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(remotePath));
        return 1;
    }
    std::printf("stored_bytes %zu\nsales_bytes %zu\n", stored, localSales.size());
    return 0;
}

int remote(const QString& standin, const QString& syncBase, const QString& remotePath) {
    QFile file(remotePath);
    if (!file.open(QIODevice::ReadOnly)) return 1;
    std::string text = file.readAll().toStdString();
    file.close();
    QByteArray base;
    {
        SQLite::Database server(standin.toStdString(), SQLite::OPEN_READWRITE);
        server.setBusyTimeout(10000);
        SQLite::Transaction tx(server, SQLite::TransactionBehavior::IMMEDIATE);
        server.exec("DELETE FROM sync_rejects");
        SQLite::Statement grant(server, "INSERT OR IGNORE INTO grants (token, workspace_id, kind, email, device_id)"
                                        " VALUES (?, ?, 'owner', 'other-device@example.com', ?)");
        grant.bind(1, kOtherGrant);
        grant.bind(2, kWorkspace);
        grant.bind(3, kOtherDevice);
        grant.exec();
        // The other device merged its change from the server's text: it names that text.
        SQLite::Statement held(server, "SELECT data FROM sync_blobs WHERE workspace_id = ? AND db_name = 'kavlo'"
                                       " AND key = 'kavlo_sales'");
        held.bind(1, kWorkspace);
        if (held.executeStep()) {
            const SQLite::Column data = held.getColumn(0);
            base = QCryptographicHash::hash(QByteArrayView(static_cast<const char*>(data.getBlob()), data.getBytes()),
                                            QCryptographicHash::Sha256)
                       .toHex();
        }
        held.reset();
        tx.commit();
    }

    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    QByteArray body;
    body.reserve(static_cast<qsizetype>(text.size() + text.size() / 4 + 1024));
    body.append(R"({"workspace_id":")").append(kWorkspace).append(R"(","device_id":")").append(kOtherDevice);
    body.append(R"(","blobs":[{"db_name":"kavlo","key":"kavlo_sales","data":)");
    json::appendCompact(Json(std::move(text)), body);
    body.append(R"(,"updated_at":")").append(now.toUtf8()).append('"');
    if (!base.isEmpty()) body.append(R"(,"base_sha256":")").append(base).append('"');
    body.append("}]}");

    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(syncBase + QStringLiteral("/push")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Authorization", QByteArray("Bearer ") + kOtherGrant);
    request.setTransferTimeout(120000);
    QElapsedTimer took;
    took.start();
    QNetworkReply* reply = network.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const qint64 ms = took.elapsed();
    const QByteArray answer = reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    const auto read = json::parse(answer.toStdString());
    const bool taken = status == 200 && read && json::boolean(*read, "success") && read->contains("rejected") &&
                       (*read)["rejected"].is_array() && (*read)["rejected"].empty();
    if (!taken) {
        std::fprintf(stderr, "the other device's push was not taken (%d): %s\n", status, answer.left(400).constData());
        return 1;
    }
    std::printf("remote push: %lld bytes of body, answered in %lld ms\n", static_cast<long long>(body.size()),
                static_cast<long long>(ms));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const auto value = [&](const char* name) {
        const qsizetype i = args.indexOf(QString::fromLatin1(name));
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
    };
    const QString command = args.value(1);
    if (command == QLatin1String("make") && !value("--support").isEmpty() && !value("--standin").isEmpty())
        return make(value("--support"), value("--standin"), value("--sales").isEmpty() ? 100000 : value("--sales").toInt(),
                    value("--remote"), args.contains(QStringLiteral("--bookkeeping")));
    if (command == QLatin1String("remote") && !value("--standin").isEmpty() && !value("--sync").isEmpty())
        return remote(value("--standin"), value("--sync"), value("--remote"));
    std::fprintf(stderr,
                 "usage: %s make --support DIR --standin FILE --sales N --remote FILE [--bookkeeping] | remote --standin FILE --sync URL"
                 " --remote FILE\n",
                 argv[0]);
    return 2;
}
