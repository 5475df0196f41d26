#pragma once
// The institution's module root opened in a tab as the desktop frame builds it, over the test's own
// store: an owner signed in (English, MRU, an institution of both kinds unless a test says
// otherwise), the module's services on the test's clock, a shown host to hold the tabs, and the
// stored lists written and read back as the store keeps them.

#include "institution/core/institution_state.h"
#include "institution/ui/institution_screen.h"
#include "models/app_state.h"
#include "modules/module_registry.h"
#include "storage/local_store.h"
#include "ui/kavlo_theme.h"
#include "utils/json_util.h"
#include "wait.h"

#include "../services/store_fixture.h"

#include <QApplication>
#include <QPalette>
#include <QTest>
#include <QWidget>

#include <memory>
#include <string>

namespace kavlo_test {

// The program's theme and style sheet while a test looks at what the sheet draws (a row's fill and
// outline); the bare look put back after.
struct ProgramLook {
    QString sheet = qApp->styleSheet();
    QPalette palette = QApplication::palette();
    ProgramLook() { applyKavloTheme(KavloTheme::desktop()); }
    ~ProgramLook() {
        qApp->setStyleSheet(sheet);
        QApplication::setPalette(palette);
    }
    ProgramLook(const ProgramLook&) = delete;
    ProgramLook& operator=(const ProgramLook&) = delete;
};

class InstitutionTabTest : public StoreTest {
protected:
    explicit InstitutionTabTest(QSize size = QSize(1100, 800)) {
        context.appState = std::make_unique<AppState>(preferences(), context.config, clock);
        context.appState->setLanguage(QStringLiteral("en"));
        context.appState->setCurrency(QStringLiteral("MRU"));
        context.appState->setInstitutionType(QStringLiteral("both"));
        services = moduleServices(context);
        services.clock = &clock;
        host.resize(size);
        host.show();
    }

    void put(kavlo::books::StorageKey key, const std::string& text) { context.store.of(key).setString(key.name(), text); }
    // The stored list as a reader of the store sees it; null when nothing is stored.
    Json stored(kavlo::books::StorageKey key) {
        const std::optional<std::string> text = context.store.of(key).getString(key.name());
        if (!text) return Json();
        const std::optional<Json> read = json::parse(readersText(*text));
        return read ? *read : Json();
    }

    // A tab of the module on the screen of `id`, in the host, once its lists are read; null when
    // the entry builds no module root.
    kavlo::institution::InstitutionScreen* open(const char* id, kavlo::modules::ModuleHost* moduleHost = nullptr) {
        const kavlo::modules::ModuleEntry* entry = context.modules.find(QStringLiteral("institution"), QString::fromLatin1(id));
        EXPECT_NE(entry, nullptr) << id;
        const kavlo::modules::ModuleRootContext root{services, QStringLiteral("institution"),
                                                     kavlo::modules::ModuleRequest{QString::fromLatin1(id)}, &host, moduleHost};
        auto* screen = qobject_cast<kavlo::institution::InstitutionScreen*>(entry && entry->build ? entry->build(root) : nullptr);
        if (!screen) return nullptr;
        screen->setParent(&host);
        screen->resize(host.size());
        screen->show();
        EXPECT_TRUE(waitUntil([&] { return screen->state() && !screen->state()->loading(); }));
        return screen;
    }

    // The tab's screen of type T once it is shown (the tab's body, or inside it); null when it is
    // not shown.
    template <class T>
    static T* shownIn(kavlo::institution::InstitutionScreen* tab) {
        const auto find = [tab]() -> T* {
            QWidget* body = tab ? tab->body() : nullptr;
            if (auto* screen = qobject_cast<T*>(body)) return screen;
            return body ? body->template findChild<T*>() : nullptr;
        };
        waitUntil([&] { return find() != nullptr; });
        return find();
    }

    // The sheet or dialog shown now, by its body's name.
    QWidget* sheet(const char* name) {
        QWidget* found = nullptr;
        waitUntil([&] { return (found = host.window()->findChild<QWidget*>(QString::fromLatin1(name))) && found->isVisible(); });
        return found;
    }

    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

    kavlo::modules::ModuleServices services;
    QWidget host;
};

}  // namespace kavlo_test
