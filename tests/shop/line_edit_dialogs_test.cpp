// The dialogs around one line, on screen in Arabic (right to left) and French: the price dialog
// with the bad prices, the remove question and the red stock warning.

#include "shop/ui/sale_line_dialogs.h"

#include "await.h"
#include "kit_window.h"
#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_snack.h"
#include "wait.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace kavlo::shop;

// Every test runs once per language. Each sets up what to do on the dialog's page first and then
// awaits the dialog, which ends only when that page is answered.
class LineDialogsTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        lang = QString::fromLatin1(GetParam());
        window = kavlo_test::shownKitWindow(lang, {1000, 700});
    }
    void TearDown() override {
        // The snack is dismissed while its window still exists. The window goes next, and the
        // kit's settings are reset last so that the next language starts from the defaults.
        if (KavloSnackBar* bar = currentAppSnack(window.get())) bar->dismiss();
        window.reset();
        kavlo_test::resetKitSettings();
    }
    QString t(const char* key) const { return KavloLocalizations::t(lang, key); }
    QString snackText() const {
        KavloSnackBar* bar = currentAppSnack(window.get());
        // No snack reads as an empty text, so the same call serves to wait for one to appear and
        // to wait for it to go.
        return bar ? bar->snack().text : QString();
    }
    template <class W>
    W* onPage(KavloModalHost* host, const char* name) {
        return host->findChild<W*>(QLatin1String(name));
    }

    QString lang;
    std::unique_ptr<QWidget> window;
};

TEST_P(LineDialogsTest, PriceDialogRefusesBadPricesAndStaysOpen) {
    EXPECT_EQ(window->layoutDirection(), lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    // Runs once the dialog opened further down is on screen. The whole exchange has to happen in
    // here, because the await does not return while the page is open.
    kavlo_test::whenPageEntered(window.get(), [&](KavloModalHost* host) {
        auto* form = host->findChild<LinePriceForm*>();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->field()->text(), QStringLiteral("12.0"));
        for (const char* bad : {"-1", "Infinity", "abc", ""}) {
            form->field()->lineEdit()->selectAll();
            QTest::keyClicks(form->field()->lineEdit(), QString::fromLatin1(bad));
            // Typing an empty string presses no key, so the selected old price would stay in the
            // field and be saved as valid. The field is therefore cleared by hand.
            if (!*bad) form->field()->lineEdit()->clear();
            QTest::mouseClick(form->saveButton(), Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !snackText().isEmpty(); }, 2000)) << bad;
            EXPECT_EQ(snackText(), t("price_invalid")) << bad;
            EXPECT_EQ(currentAppSnack(window.get())->snack().fill, QColor::fromRgba(kavlo::kSnackFailureFill));
            EXPECT_TRUE(form->isVisible()) << bad;
            // The bar must be gone before the next bad price. Otherwise the old message would
            // satisfy the next wait, and a price accepted in silence would go unnoticed.
            currentAppSnack(window.get())->dismiss();
            ASSERT_TRUE(QTest::qWaitFor([&] { return snackText().isEmpty(); }, 2000));
        }
        form->field()->lineEdit()->selectAll();
        QTest::keyClicks(form->field()->lineEdit(), QStringLiteral("12,5"));
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    });
    // The outer optional tells whether the dialog finished at all, the inner one whether a price
    // was given. The typed "12,5" comes back as 12.5.
    const std::optional<std::optional<double>> price = kavlo_test::await(showLinePriceDialog(window.get(), lang, 12));
    ASSERT_TRUE(price.has_value());
    EXPECT_EQ(*price, 12.5);
}

TEST_P(LineDialogsTest, PriceDialogCancelGivesNothingAndZeroIsAPrice) {
    kavlo_test::whenPageEntered(window.get(), [&](KavloModalHost* host) {
        QTest::mouseClick(host->findChild<LinePriceForm*>()->cancelButton(), Qt::LeftButton);
    });
    const auto cancelled = kavlo_test::await(showLinePriceDialog(window.get(), lang, 3.25));
    ASSERT_TRUE(cancelled.has_value());
    // The dialog finished but gave no price, which keeps a cancel apart from a price of 0.
    EXPECT_FALSE(cancelled->has_value());

    kavlo_test::whenPageEntered(window.get(), [&](KavloModalHost* host) {
        auto* form = host->findChild<LinePriceForm*>();
        EXPECT_EQ(form->field()->text(), QStringLiteral("3.25"));
        form->field()->lineEdit()->setText(QStringLiteral("0"));
        // The Return key saves just as the button does.
        QTest::keyClick(form->field()->lineEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(kavlo_test::await(showLinePriceDialog(window.get(), lang, 3.25)), std::optional<std::optional<double>>(0.0));
}

TEST_P(LineDialogsTest, RemoveQuestionNamesTheLineAndEndsWithItsLanguagesQuestionMark) {
    for (const bool confirm : {false, true}) {
        // Set up anew in each round, since each round opens a question of its own.
        kavlo_test::whenPageEntered(window.get(), [&](KavloModalHost* host) {
            QStringList texts;
            for (QLabel* l : host->findChildren<QLabel*>()) texts << l->text();
            // The text is the word for delete, the line's name in quotes, and the Arabic question
            // mark or the Latin one.
            EXPECT_TRUE(texts.contains(t("delete") + QString::fromUtf8(" \"Thé vert\"") + (lang == QLatin1String("ar") ? QString::fromUtf8("؟") : QStringLiteral("?")))) << texts.join(u'|').toStdString();
            QTest::mouseClick(host->findChild<KavloButton*>(QLatin1String(confirm ? "confirmOk" : "confirmCancel")), Qt::LeftButton);
        });
        // Cancelling is an answer of false, not a missing one.
        EXPECT_EQ(kavlo_test::await(confirmRemoveLine(window.get(), lang, QStringLiteral("Thé vert"))), std::optional<bool>(confirm));
    }
}

TEST_P(LineDialogsTest, StockWarningNamesTheProductAndTheQuantity) {
    const StockWarning warning{QStringLiteral("Lait"), 30};
    const QString expected = lang == QLatin1String("fr") ? QString::fromUtf8("Stock insuffisant pour \"Lait\" — disponible: 30")
                                                          : QString::fromUtf8("كمية غير كافية من \"Lait\" — المتاح: 30");
    kavlo_test::whenPageEntered(window.get(), [&](KavloModalHost* host) {
        auto* text = host->findChild<QLabel*>(QStringLiteral("stockWarningText"));
        ASSERT_NE(text, nullptr);
        // Compared both with the shared text function and with the written-out sentence, so a
        // change to the function's wording shows up here as well.
        EXPECT_EQ(text->text(), stockWarningText(lang, warning));
        EXPECT_EQ(text->text(), expected);
        QTest::mouseClick(host->findChild<KavloButton*>(QStringLiteral("stockWarningOk")), Qt::LeftButton);
    });
    EXPECT_TRUE(kavlo_test::awaitDone(showStockWarning(window.get(), lang, warning)));
    // The page's host may still be there for a moment after the task ends, so its removal is
    // waited for and not checked at once.
    EXPECT_TRUE(kavlo_test::waitUntil([&] { return window->findChild<KavloModalHost*>() == nullptr; }));
}

// Supplies the value that GetParam() returns. Without it none of the TEST_P bodies above would
// run.
INSTANTIATE_TEST_SUITE_P(Languages, LineDialogsTest, ::testing::Values("ar", "fr"));

}  // namespace
