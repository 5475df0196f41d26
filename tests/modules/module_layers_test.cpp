// The layer check (scripts/check_module_layers.sh) run over small trees of its own: it passes a
// tree whose modules name what they include, and fails a cycle between the modules' kavlo_module
// lines, a module that includes another module's core without naming it, a module that
// includes the store instead of going through the books, a module that includes the program's
// context, a kavlo_module line naming a module nothing of it includes, and a module that writes
// around a change of the books.

#include "check_tree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

const QString kScript = QStringLiteral(KAVLO_SOURCE_DIR "/scripts/check_module_layers.sh");

using Outcome = kavlo_test::CheckOutcome;

// Writes `files` (path under the root, text) and runs the check over the tree.
Outcome checkTree(const std::vector<std::pair<QString, QString>>& files) { return kavlo_test::runCheckOverTree(kScript, files); }

}  // namespace

TEST(ModuleLayers, FailsOnACycleAndOnAnUnnamedCore) {
    struct Case {
        const char* what;
        const char* cmake;
        std::vector<std::pair<QString, QString>> sources;
        bool passes;
        const char* says;  // a part of the report when it fails
    };
    const QString includeACore = QStringLiteral("#include \"a/core/a.h\"\n");
    const Case cases[] = {
        {"lower modules named", "kavlo_module(a)\nkavlo_module(b CORE_USES kavlo_a_core)\n",
         {{QStringLiteral("app/b/core/b.cpp"), includeACore}, {QStringLiteral("app/b/ui/b_screen.cpp"), includeACore}},
         true, ""},
        {"a UI named brings its core", "kavlo_module(a)\nkavlo_module(b UI_USES kavlo_a_ui)\n",
         {{QStringLiteral("app/b/ui/b_screen.cpp"), includeACore}}, true, ""},
        {"two cores linking each other", "kavlo_module(a CORE_USES kavlo_b_core)\nkavlo_module(b CORE_USES kavlo_a_core)\n",
         {}, false, "cycle: a_core -> b_core -> a_core"},
        {"a cycle through a third module's core",
         "kavlo_module(a CORE_USES kavlo_b_core)\nkavlo_module(b CORE_USES kavlo_c_core)\nkavlo_module(c CORE_USES kavlo_a_core)\n",
         {}, false, "cycle: a_core -> b_core -> c_core -> a_core"},
        {"two UIs naming each other", "kavlo_module(a UI_USES kavlo_b_ui)\nkavlo_module(b UI_USES kavlo_a_ui)\n",
         {}, false, "cycle: a_ui -> b_ui -> a_ui"},
        // The shop's screens print through the documents, whose pages read the shop's records: the
        // linker sees a_ui -> b_ui -> b_core -> a_core, no way back.
        {"a UI using a module whose core uses this module's core",
         "kavlo_module(a UI_USES kavlo_b_ui)\nkavlo_module(b CORE_USES kavlo_a_core)\n",
         {{QStringLiteral("app/a/ui/a_screen.cpp"), QStringLiteral("#include \"b/ui/b_screen.h\"\n")},
          {QStringLiteral("app/b/core/b.cpp"), includeACore}},
         true, ""},
        {"a core including a core it does not name", "kavlo_module(a)\nkavlo_module(b)\n",
         {{QStringLiteral("app/b/core/b.cpp"), includeACore}}, false, "app/b/core/b.cpp:1"},
        {"a core including a core only its UI names", "kavlo_module(a)\nkavlo_module(b UI_USES kavlo_a_ui)\n",
         {{QStringLiteral("app/b/core/b.cpp"), includeACore}}, false, "b's core includes a module core"},
        {"a UI including a core nobody names", "kavlo_module(a)\nkavlo_module(b)\n",
         {{QStringLiteral("app/b/ui/b_screen.cpp"), includeACore}}, false, "b's ui includes a module core"},
        {"a core naming the store's errors and the books", "kavlo_module(a)\n",
         {{QStringLiteral("app/a/core/a.cpp"),
           QStringLiteral("#include \"store/store_error.h\"\n#include \"books/books_change.h\"\n#include \"storage/record_list.h\"\n")}},
         true, ""},
        {"a core including the local store", "kavlo_module(a)\n",
         {{QStringLiteral("app/a/core/a.cpp"), QStringLiteral("#include \"storage/local_store.h\"\n")}}, false,
         "a's core includes the store (modules use the books):\napp/a/core/a.cpp:1"},
        {"a UI including a database", "kavlo_module(a)\n",
         {{QStringLiteral("app/a/ui/a_screen.cpp"), QStringLiteral("#include \"storage/local_db.h\"\n")}}, false,
         "a's ui includes the store"},
        {"a core including the store's engine", "kavlo_module(a)\n",
         {{QStringLiteral("app/a/core/engine_user.h"), QStringLiteral("#pragma once\n#include \"store/list_store.h\"\n")}}, false,
         "app/a/core/engine_user.h:2"},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<QString, QString>> files = c.sources;
        files.emplace_back(QStringLiteral("app/CMakeLists.txt"), QString::fromLatin1(c.cmake));
        files.emplace_back(QStringLiteral("app/a/core/a.h"), QStringLiteral("#pragma once\n"));
        const Outcome out = checkTree(files);
        EXPECT_EQ(out.code, c.passes ? 0 : 1) << c.what << "\n" << out.output.toStdString();
        if (!c.passes) EXPECT_TRUE(out.output.contains(QString::fromLatin1(c.says))) << c.what << "\n" << out.output.toStdString();
    }
}

// A name on a kavlo_module line that nothing of the module includes is a link that only hides who
// needs what: the check fails on it, naming the line and the part that should include it.
TEST(ModuleLayers, FailsOnANamedModuleNothingIncludes) {
    struct Case {
        const char* what;
        const char* cmake;
        std::vector<std::pair<QString, QString>> sources;
        const char* says;             // empty: the tree passes
        const char* notSaid = nullptr;  // a name in use, never reported
    };
    const QString includeACore = QStringLiteral("#include \"a/core/a.h\"\n");
    const QString includeAUi = QStringLiteral("#include \"a/ui/a_screen.h\"\n");
    const Case cases[] = {
        {"a core named that nothing includes", "kavlo_module(a)\nkavlo_module(b CORE_USES kavlo_a_core)\n",
         {{QStringLiteral("app/b/core/b.cpp"), QStringLiteral("#include \"b/core/b.h\"\n")}},
         "b's kavlo_module line names kavlo_a_core (CORE_USES), which nothing of b's core includes"},
        {"a core named for the core that only the UI includes", "kavlo_module(a)\nkavlo_module(b CORE_USES kavlo_a_core)\n",
         {{QStringLiteral("app/b/core/b.cpp"), QStringLiteral("\n")}, {QStringLiteral("app/b/ui/b_screen.cpp"), includeACore}},
         "names kavlo_a_core (CORE_USES), which nothing of b's core includes"},
        {"a core named for the UI and included there", "kavlo_module(a)\nkavlo_module(b UI_USES kavlo_a_core)\n",
         {{QStringLiteral("app/b/ui/b_screen.cpp"), includeACore}}, ""},
        {"a UI named and included", "kavlo_module(a)\nkavlo_module(b UI_USES kavlo_a_ui)\n",
         {{QStringLiteral("app/b/ui/b_screen.cpp"), includeAUi}}, ""},
        {"a UI named that nothing includes", "kavlo_module(a)\nkavlo_module(b UI_USES kavlo_a_ui)\n",
         {{QStringLiteral("app/b/ui/b_screen.cpp"), QStringLiteral("#include \"b/core/b.h\"\n")}},
         "b's kavlo_module line names kavlo_a_ui (UI_USES), which nothing of b's ui includes"},
        {"a UI named for a module only the core includes", "kavlo_module(a)\nkavlo_module(b CORE_USES kavlo_a_core UI_USES kavlo_a_ui)\n",
         {{QStringLiteral("app/b/core/b.cpp"), includeACore}}, "names kavlo_a_ui (UI_USES), which nothing of b's ui includes"},
        {"one used name beside an unused one", "kavlo_module(a)\nkavlo_module(c)\nkavlo_module(b CORE_USES kavlo_a_core kavlo_c_core)\n",
         {{QStringLiteral("app/b/core/b.cpp"), includeACore}}, "names kavlo_c_core (CORE_USES)", "kavlo_a_core"},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<QString, QString>> files = c.sources;
        files.emplace_back(QStringLiteral("app/CMakeLists.txt"), QString::fromLatin1(c.cmake));
        files.emplace_back(QStringLiteral("app/a/core/a.h"), QStringLiteral("#pragma once\n"));
        const Outcome out = checkTree(files);
        const QString says = QString::fromLatin1(c.says);
        EXPECT_EQ(out.code, says.isEmpty() ? 0 : 1) << c.what << "\n" << out.output.toStdString();
        if (!says.isEmpty()) EXPECT_TRUE(out.output.contains(says)) << c.what << "\n" << out.output.toStdString();
        if (c.notSaid) EXPECT_FALSE(out.output.contains(QString::fromLatin1(c.notSaid))) << c.what << "\n" << out.output.toStdString();
    }
}

// A module writes only through a change of the books: a repository saved by name or through the
// books' list, a map saved by the store, and a stored key typed as text fail; a change, a painter's
// save, a text that names no stored key and a comment naming one pass.
TEST(ModuleLayers, FailsOnAWriteAroundAChangeOfTheBooks) {
    struct Case {
        const char* what;
        QString path;
        QString source;
        bool passes;
        const char* says;  // a part of the report when it fails
    };
    const Case cases[] = {
        {"a change, a painter's save and texts of no stored key", QStringLiteral("app/a/core/a.cpp"),
         QStringLiteral("// Writes \"kavlo_sales\" through a change.\n"
                        "void write(books::Books& books, TextMap& info) {\n"
                        "    books::BooksChange change(books);\n"
                        "    change.list(books::keys::sales).rows.push_back(Json::object());\n"
                        "    change.map(books::keys::shopInfo, info);\n"
                        "    change.commit();\n"
                        "    p.save();\n"
                        "    button->setObjectName(QStringLiteral(\"kavlo_button\"));  /* \"kavlo_sales\" */\n"
                        "}\n"),
         true, ""},
        {"a list repository saved by name", QStringLiteral("app/a/core/a.cpp"),
         QStringLiteral("void f(books::Books& books, RecordList& list) {\n"
                        "    books::ListRepository& sales = books.list(books::keys::sales);\n"
                        "    sales.save(list);\n"
                        "}\n"),
         false, "a module saves a repository (it writes through a BooksChange):\na's core: app/a/core/a.cpp:3"},
        {"a list saved through the books' repository", QStringLiteral("app/a/ui/a_screen.cpp"),
         QStringLiteral("void f() { books_.list(books::keys::sales).update([](RecordList& l) { l.rows.clear(); }); }\n"),
         false, "a's ui: app/a/ui/a_screen.cpp:1"},
        {"a map repository held by the header", QStringLiteral("app/a/core/a.cpp"),
         QStringLiteral("void A::f(TextMap& m) {\n    info_->save(m);\n}\n"), false, "a's core: app/a/core/a.cpp:2"},
        {"a map saved by the store", QStringLiteral("app/a/core/a.cpp"),
         QStringLiteral("void f(LocalDb& db, TextMap& m) { db.saveMap(QStringLiteral(\"x\"), m); }\n"), false,
         "a module saves a map around a change (BooksChange::map writes it):\na's core: app/a/core/a.cpp:1"},
        {"a stored key typed as text", QStringLiteral("app/a/ui/a_screen.cpp"),
         QStringLiteral("bool f(const QStringList& keys) {\n    return keys.contains(QStringLiteral(\"kavlo_sales\"));\n}\n"),
         false, "a module types a storage key (books/storage_keys.h names it):\na's ui: app/a/ui/a_screen.cpp:2"},
    };
    for (const Case& c : cases) {
        const std::vector<std::pair<QString, QString>> files{
            {QStringLiteral("app/CMakeLists.txt"), QStringLiteral("kavlo_module(a)\n")},
            {QStringLiteral("app/books/storage_keys.h"),
             QStringLiteral("#pragma once\ninline constexpr StorageKey sales{kMain, \"kavlo_sales\"};\n"
                            "inline constexpr StorageKey shopInfo{kMain, \"kavlo_shopinfo\"};\n")},
            {QStringLiteral("app/a/core/a.h"),
             QStringLiteral("#pragma once\nclass A {\n    std::unique_ptr<books::MapRepository> info_;\n};\n")},
            {c.path, c.source},
        };
        const Outcome out = checkTree(files);
        EXPECT_EQ(out.code, c.passes ? 0 : 1) << c.what << "\n" << out.output.toStdString();
        if (!c.passes) EXPECT_TRUE(out.output.contains(QString::fromLatin1(c.says))) << c.what << "\n" << out.output.toStdString();
    }
}

// A module is handed the services it uses (ModuleServices) and never sees the program's context:
// its core or its UI including app_context.h fails, naming the file and line; the program's own
// use-case and service folders, which are handed the context, pass.
TEST(ModuleLayers, FailsOnAModuleThatIncludesTheProgramsContext) {
    struct Case {
        const char* what;
        QString path;
        bool passes;
        const char* says;  // a part of the report when it fails
    };
    const Case cases[] = {
        {"the program's use cases", QStringLiteral("app/account/sign_in.cpp"), true, ""},
        {"a module's core", QStringLiteral("app/a/core/a.cpp"), false,
         "a's core includes the program's context (a module is handed its services):\napp/a/core/a.cpp:2"},
        {"a module's UI", QStringLiteral("app/a/ui/a_screen.h"), false, "a's ui includes the program's context"},
    };
    for (const Case& c : cases) {
        const std::vector<std::pair<QString, QString>> files{
            {QStringLiteral("app/CMakeLists.txt"), QStringLiteral("kavlo_module(a)\n")},
            {QStringLiteral("app/app_context.h"), QStringLiteral("#pragma once\nstruct AppContext {};\n")},
            {c.path, QStringLiteral("// What it reads of the program.\n#include \"app_context.h\"\n")},
        };
        const Outcome out = checkTree(files);
        EXPECT_EQ(out.code, c.passes ? 0 : 1) << c.what << "\n" << out.output.toStdString();
        if (!c.passes) EXPECT_TRUE(out.output.contains(QString::fromLatin1(c.says))) << c.what << "\n" << out.output.toStdString();
    }
}
