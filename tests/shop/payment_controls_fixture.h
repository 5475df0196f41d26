#pragma once
// The payment controls' tests: a store with a standing clock, the kit's fonts and settings, a shown
// window to open pages over, and doubles for the receipt's share sheet, print dialog and page.

#include "../services/store_fixture.h"
#include "kit_window.h"
#include "books/books.h"
#include "shop/ui/record_payment_sheet.h"
#include "ui/fonts.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_ui_settings.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <stdexcept>

namespace payment_test {

// Records what was shared and printed; fails when told to.
class RecordingOutlets final : public kavlo::shop::ReceiptOutlets {
public:
    QCoro::Task<> shareText(QString text) override {
        if (failShare) throw std::runtime_error("share sheet failed");
        shared.append(text);
        co_return;
    }
    QCoro::Task<> printPdf(QByteArray pdf) override {
        if (failPrint) throw std::runtime_error("print dialog failed");
        printed.append(pdf);
        co_return;
    }
    QStringList shared;
    QList<QByteArray> printed;
    bool failShare = false;
    bool failPrint = false;
};

class FakeReceiptPdf final : public kavlo::payments::ReceiptPdfBuilder {
public:
    QCoro::Task<QByteArray> build(kavlo::payments::PaymentReceipt receipt) override {
        built.push_back(receipt);
        co_return QByteArray("%PDF receipt");
    }
    std::vector<kavlo::payments::PaymentReceipt> built;
};

class PaymentControlsTest : public kavlo_test::StoreTest {
protected:
    void SetUp() override {
        lang = QStringLiteral("fr");
        window = kavlo_test::shownKitWindow(lang, {1100, 800});
    }
    void TearDown() override {
        window.reset();
        kavlo_test::resetKitSettings();
    }
    void useLanguage(const QString& language) {
        lang = language;
        setKavloUiSettings({language, false});
    }

    kavlo::shop::PaymentScreensServices services() {
        return {books, &clock, &urlLauncher(), &outlets, &pdf};
    }

    KavloModalHost* openHost() const { return window->findChild<KavloModalHost*>(); }
    // Runs `act` once the page that is opening has entered.
    void whenOpen(std::function<void(KavloModalHost*)> act) { kavlo_test::whenPageEntered(window.get(), std::move(act)); }
    // The open page whose content has this object name.
    template <class W>
    W* openPage(const char* name) const {
        for (KavloModalHost* host : window->findChildren<KavloModalHost*>()) {
            if (auto* w = host->findChild<W*>(QLatin1String(name))) return w;
        }
        return nullptr;
    }

    QString lang;
    kavlo::books::Books books{context.store};
    RecordingOutlets outlets;
    FakeReceiptPdf pdf;
    std::unique_ptr<QWidget> window;
};

}  // namespace payment_test
