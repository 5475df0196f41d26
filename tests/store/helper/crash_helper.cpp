// Commits saves one after another into a store file and prints "ready" once the list is loaded,
// then "ack <n>" after each save returned, for the test that kills it at random moments. Each save n changes row n % rows and
// appends the row "s<n>"; a run numbers its saves on from those an earlier run got in.
//   kavlo_store_crash_helper <file> <rows> <saves>
// With "books", saves through the device's books instead: each save n writes the new key "k<n>"
// and adds the row "s<n>" to the list "kavlo_sales" of the main database in <folder>.
//   kavlo_store_crash_helper books <folder> <saves>
#include "services/local_store.h"
#include "services/record_list.h"
#include "store/list_store.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <string>

namespace {

int saveThroughTheBooks(const QString& folder, int saves) {
    LocalStore::Environment env;
    env.supportDir = folder;
    env.documentsDir = folder;
    LocalStore books(env);
    LocalDb& db = books.mainDb();
    RecordList sales = db.loadList(QStringLiteral("kavlo_sales"));
    std::printf("ready\n");
    std::fflush(stdout);
    const int next = static_cast<int>(sales.size());
    for (int n = next; n < next + saves; ++n) {
        db.setString(QStringLiteral("k%1").arg(n), "[" + std::to_string(n) + "]");
        sales.rows.push_back(Json{{"id", "s" + std::to_string(n)}, {"n", n}});
        db.saveList(QStringLiteral("kavlo_sales"), sales);
        std::printf("ack %d\n", n);
        std::fflush(stdout);
    }
    std::printf("done\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) return 2;
    if (std::string(argv[1]) == "books") {
        try {
            return saveThroughTheBooks(QString::fromLocal8Bit(argv[2]), std::stoi(argv[3]));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    const int rows = std::stoi(argv[2]);
    const int saves = std::stoi(argv[3]);
    try {
        store::ListStore s(QString::fromLocal8Bit(argv[1]));
        const QString key = QStringLiteral("kavlo_sales");
        store::StoredList list = s.load(key);
        if (list.empty()) {
            for (int i = 0; i < rows; ++i)
                list.append(Json{{"id", "r" + std::to_string(i)}, {"note", ""}, {"total", i * 1.5}, {"text", "سجل " + std::to_string(i)}});
            s.save(list);
        }
        std::printf("ready\n");
        std::fflush(stdout);
        int next = static_cast<int>(list.size()) - rows;
        for (int n = next; n < next + saves; ++n) {
            list.edit(static_cast<std::size_t>(n % rows))["note"] = "save " + std::to_string(n);
            list.append(Json{{"id", "s" + std::to_string(n)}, {"n", n}, {"amount", n * 0.01}});
            s.save(list);
            std::printf("ack %d\n", n);
            std::fflush(stdout);
        }
        std::printf("done\n");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
