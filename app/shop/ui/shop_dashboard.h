#pragma once
// The desktop view of the shop's "home": a top bar with the shop's name, logo, date, bell and
// settings; today's sales, the cash box, a new-sale shortcut and the low-stock count; the last
// invoices beside the quick actions; and, when products run low, the first of them. It shows only
// what it is given and reports every navigation through the module callback with the place it
// leads to (the shop's root turns it into a module request).

#include "screens/desktop/desktop_blocks.h"
#include "shop/core/dashboard_data.h"
#include "shop/core/dashboard_figures.h"
#include "shop/core/shop_modules.h"
#include "utils/json_util.h"

#include <QDate>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QBoxLayout;

namespace kavlo::shop {

struct MerchantDashboardInputs {
    QString language = QStringLiteral("ar");
    QString currency = QStringLiteral("USD");
    QString shopName;
    QString logoPath;
    // The shop's products, read where they are kept (the books' list outlives the dashboard): a copy
    // of 20,000 products per rebuild would hold the UI thread.
    const std::vector<Json>* products = nullptr;
    std::vector<Json> sales;  // newest first
    // Worked out elsewhere (the shop's state, on workers): when given, today's sales, the low-stock
    // count and panel and the recent invoices come from here, and `products` and `sales` are not read.
    std::optional<DashboardFigures> figures;
    double cashBalance = 0;
    bool isOwner = false;
    bool cashVisible = false;
    std::function<void(ShopDestination destination)> onModule;
    std::function<void()> onNotifications;
    std::function<void()> onSettings;
    // Puts the bell on the unread count (followUnreadCount with the notification service's count).
    std::function<void(DesktopTopbar*)> bindUnread;
};

class MerchantDashboardDesktop : public QWidget {
    Q_OBJECT
public:
    // `now` is read once per build (the clock's local time).
    MerchantDashboardDesktop(MerchantDashboardInputs inputs, const QDateTime& now, QWidget* parent = nullptr);

    // Rules, also used by the tests.
    static bool isLowStock(const Json& product);
    static int lowStockCount(const std::vector<Json>& products);
    // The date as written in a stored date-time text, as the invoice rows show it (a zone moves it
    // to UTC, nothing moves it to local time); nothing when the text does not parse.
    static std::optional<QDate> writtenDate(const QString& text);
    // Today's sales by the local day, as every dashboard counts them (books/day_sales.h).
    static bool isToday(const QString& text, const QDateTime& now);
    static double todaySales(const std::vector<Json>& sales, const QDateTime& now);
    // "yyyy-MM-dd", or "—" when absent or unparsable.
    static QString fmtDate(const QString& text);
    // The 8 newest sales that are not trashed, newest first by their written date and time (ties
    // in list order; sales without a readable date after the dated ones).
    static std::vector<Json> recentInvoices(const std::vector<Json>& sales);
    // Where those sales are in `sales`, newest first.
    static std::vector<std::size_t> recentIndexes(const std::vector<Json>& sales, std::size_t count);
    // A stored date-time as local "yyyy-MM-ddTHH:mm..." text that sorts in time order; empty when
    // unreadable. A zone-less text is taken as written (no time-zone lookup).
    static QString sortableTime(const QString& text);
    // Rounded to a whole number, a space and the currency code.
    static QString amount(double value, const QString& currency);
    // The key of the low-stock figure, which opens the low-stock products when there are any.
    static inline const QString kLowStockKey = QStringLiteral("low_stock");
    static QList<DesktopKpi> kpisFor(const MerchantDashboardInputs& inputs, const QDateTime& now);
    // The private text table: the language's text, else the Arabic one, else the key.
    static QString k(const QString& language, const QString& key);

    DesktopTopbar* topbar() const { return topbar_; }
    DesktopKpiRow* kpiRow() const { return kpiRow_; }
    DesktopPanel* invoicesPanel() const { return invoicesPanel_; }
    DesktopPanel* quickActionsPanel() const { return quickPanel_; }
    DesktopPanel* lowStockPanel() const { return lowStockPanel_; }
    // The low-stock cards shown, as "name: left".
    QStringList lowStockCards() const { return lowStockShown_; }
    // Whether the invoices and the quick actions stand side by side now.
    bool middleSideBySide() const;

    static constexpr int kMaxWidth = 1240;
    static constexpr int kSideBySideWidth = DesktopSideBySide::kAtLeast;

private:
    QWidget* invoicesPanelContent();
    QWidget* quickActionsContent();
    QWidget* lowStockContent();

    MerchantDashboardInputs inputs_;
    DesktopTopbar* topbar_ = nullptr;
    DesktopKpiRow* kpiRow_ = nullptr;
    DesktopPanel* invoicesPanel_ = nullptr;
    DesktopPanel* quickPanel_ = nullptr;
    DesktopPanel* lowStockPanel_ = nullptr;
    DesktopSideBySide* middle_ = nullptr;
    QStringList lowStockShown_;
};

}  // namespace kavlo::shop
