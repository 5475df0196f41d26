// The guarded-wait check (scripts/check_guarded_waits.sh) run over small trees of its own: every
// co_await in a module's UI awaits kavlo::guarded, read across lines; comments, strings, the
// modules' cores and the folders outside the modules are not its business.

#include "check_tree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

// Named apart: the folder's files are built as one unit beside the layer check's test.
namespace guarded_waits_test {

const QString kScript = QStringLiteral(KAVLO_SOURCE_DIR "/scripts/check_guarded_waits.sh");

using Outcome = kavlo_test::CheckOutcome;

// Writes `files` (path under the root, text) beside a module list naming "desk" and "shop", and
// runs the check over the tree.
Outcome checkTree(const std::vector<std::pair<QString, QString>>& files) {
    std::vector<std::pair<QString, QString>> all = files;
    all.emplace_back(QStringLiteral("app/CMakeLists.txt"), QStringLiteral("kavlo_module(desk)\nkavlo_module(shop CORE_USES kavlo_desk_core)\n"));
    return kavlo_test::runCheckOverTree(kScript, all);
}

}  // namespace guarded_waits_test

TEST(GuardedWaits, EveryWaitOfAModuleUiAwaitsTheGuard) {
    struct Case {
        const char* what;
        const char* path;
        const char* text;
        std::vector<const char*> says;     // parts of the report; none: the tree passes
        std::vector<const char*> notSays;  // what the report must not name
    };
    const Case cases[] = {
        {"a guarded wait", "app/desk/ui/till.cpp",
         "QCoro::Task<> Till::load() {\n"
         "    auto asked = source_.read();\n"
         "    rows_ = co_await kavlo::guarded(this, std::move(asked));\n"
         "    co_return co_await kavlo::guarded(this, reload());\n"
         "}\n",
         {}, {}},
        {"the guard on the lines after the co_await", "app/desk/ui/till.cpp",
         "QCoro::Task<> Till::load() {\n"
         "    const auto yes = co_await\n"
         "        kavlo::guarded(\n"
         "            this, showKavloConfirm(this, question));\n"
         "}\n",
         {}, {}},
        {"a wait of its own screen without the guard", "app/desk/ui/till.cpp",
         "QCoro::Task<> Till::open() {\n"
         "    co_await kavlo::guarded(this, ask());\n"
         "    co_await reload();\n"
         "}\n",
         {"app/desk/ui/till.cpp:3: a wait not through kavlo::guarded: co_await reload();", "unguarded waits: 1;"},
         {"till.cpp:2"}},
        {"a call spread over lines with the guard inside it", "app/shop/ui/sheet.cpp",
         "QCoro::Task<bool> ask(QWidget* context) {\n"
         "    const QVariant v = co_await showDialog(\n"
         "        context, kavlo::guarded(context, build()));\n"
         "    co_return v.toBool();\n"
         "}\n",
         {"app/shop/ui/sheet.cpp:2:"}, {"sheet.cpp:3"}},
        {"one of two waits of a choice", "app/shop/ui/list.cpp",
         "QCoro::Task<> List::act(bool sale) {\n"
         "    r = sale ? co_await kavlo::guarded(this, restore(ref))\n"
         "             : co_await restoreProduct(id);\n"
         "}\n",
         {"app/shop/ui/list.cpp:3:"}, {"list.cpp:2"}},
        {"a header's inline coroutine", "app/shop/ui/panel.h",
         "#pragma once\n"
         "inline QCoro::Task<> refresh(Panel* p) { co_await p->load(); }\n",
         {"app/shop/ui/panel.h:2:"}, {}},
        {"co_await in comments and strings", "app/desk/ui/till.cpp",
         "// co_await reload(); would go on after the screen is gone\n"
         "/* co_await\n"
         "   ask(); */\n"
         "const char* a = \"co_await load()\";\n"
         "const char* b = R\"(co_await load())\";\n"
         "const char c = '\"';\n"
         "QCoro::Task<> Till::f() { co_await kavlo::guarded(this, g(\"co_await\")); }\n",
         {}, {}},
        {"a module's core and a folder of no module", "app/desk/core/sale.cpp",
         "QCoro::Task<> record(Source& s) { co_await s.write(); }\n", {}, {}},
        {"the shared widgets", "app/widgets/picker.cpp", "QCoro::Task<> pick() { co_await dialog(); }\n", {}, {}},
        {"the shop's document outlets, named as the exception", "app/shop/ui/invoice_export_service.cpp",
         "QCoro::Task<> DocumentInvoiceExport::printPdf(QByteArray pdf) {\n"
         "    co_await documents::DocumentActions::printPdf(outlets_, std::move(pdf));\n"
         "}\n",
         {}, {}},
    };
    for (const Case& c : cases) {
        const guarded_waits_test::Outcome out =
            guarded_waits_test::checkTree({{QString::fromLatin1(c.path), QString::fromLatin1(c.text)}});
        const std::string report = out.output.toStdString();
        EXPECT_EQ(out.code, c.says.empty() ? 0 : 1) << c.what << "\n" << report;
        for (const char* part : c.says) EXPECT_TRUE(out.output.contains(QString::fromLatin1(part))) << c.what << ": " << part << "\n" << report;
        for (const char* part : c.notSays) EXPECT_FALSE(out.output.contains(QString::fromLatin1(part))) << c.what << ": " << part << "\n" << report;
    }
}
