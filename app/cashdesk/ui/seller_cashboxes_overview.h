#pragma once
// The owner's page of staff cash boxes: the period chips (today, 7 days, 30 days), a summary of
// all sales and invoices, and one card per staff account, highest sales first.

#include "cashdesk/core/cashbox_overview.h"
#include "modules/module_registry.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>

class QVBoxLayout;
class KavloSegmented;

namespace kavlo::cashdesk {

class SellerCashboxesOverview : public QWidget {
    Q_OBJECT
public:
    // Over the module's books and app state (`services` must hold the program's) and the data source
    // of the section whose cash boxes it shows (its sessions are in the source's database); none:
    // resolveSellerDataSource.
    explicit SellerCashboxesOverview(const modules::ModuleServices& services, std::unique_ptr<SellerDataSource> source = nullptr,
                                     QWidget* parent = nullptr);
    ~SellerCashboxesOverview() override;

    QCoro::Task<> load();
    void setPeriod(int days);
    int period() const { return period_; }
    const std::vector<OverviewRow>& rows() const { return rows_; }
    SellerDataSource* source() const { return source_.get(); }

private:
    void show(std::vector<OverviewRow> rows);
    QString t(const char* key) const;

    books::Books& books_;
    std::shared_ptr<SellerDataSource> source_;
    std::shared_ptr<SellerCashboxService> box_;
    QString language_;
    QString currency_;
    int period_ = 0;
    int loadNo_ = 0;
    std::vector<OverviewRow> rows_;
    KavloSegmented* periods_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listRows_ = nullptr;
};

}  // namespace kavlo::cashdesk
