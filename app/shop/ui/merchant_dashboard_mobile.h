#pragma once
// The shop's home at 900 pixels of width or less: the shop's header, today's sales, the cash in
// the boxes and the products low on stock, a new-sale button, a grid of the main modules and a
// bottom bar with invoices, reports and a "more" menu for the rest. It holds no state: the module
// rebuilds it with fresh figures after every load and change, and everything it opens goes through
// one callback, with the request the module is opened with.

#include "shop/core/merchant_tiles.h"
#include "utils/json_util.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <vector>

class Preferences;
class QToolButton;

namespace kavlo::shop {

struct MerchantDashboardMobileInputs {
    QString language = QStringLiteral("ar");
    QString currency;
    QString shopName;
    QString logoPath;  // shown only when the file exists
    const std::vector<Json>* products = nullptr;
    const std::vector<Json>* sales = nullptr;
    std::vector<MerchantTile> tiles;
    double cashBalance = 0;
    Preferences* preferences = nullptr;  // the masked figures' choice
    QDateTime now;
    std::function<void(const modules::ModuleRequest& request)> open;
};

class MerchantDashboardMobile : public QWidget {
    Q_OBJECT
public:
    explicit MerchantDashboardMobile(MerchantDashboardMobileInputs inputs, QWidget* parent = nullptr);

    // The texts of this screen in the language ("ar", "fr", anything else English).
    static QString text(const QString& language, const char* role);

    // The "more" shortcut, and the menu it opens (none while there are no menu tiles).
    QToolButton* moreButton() const { return more_; }
    void showMore();

private:
    QWidget* header();
    QWidget* todayCard();
    QWidget* metricsRow();
    QWidget* grid();
    QWidget* bottomBar();

    MerchantDashboardMobileInputs in_;
    QToolButton* more_ = nullptr;
};

}  // namespace kavlo::shop
