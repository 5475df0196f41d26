#pragma once
// The fields of a stock count: one for the whole packs of each pack size and one for the loose
// pieces, bound to a StockCountDraft; and the band that shows the total so far.

#include "widgets/stock_count_draft.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

class StockCountFields : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString language;
        QString unitLabel;   // the base unit's name
        QString looseLabel;  // the loose field's label when there are no units
        QString errorText;   // shown under the loose field
        std::function<void()> onChanged;
    };

    StockCountFields(StockCountDraft& draft, QList<StockCountUnit> units, Options options, QWidget* parent = nullptr);

    // Redraws for these units and options: pack fields keep their own text by unit key, and the
    // loose field is made afresh when the draft's revision went up.
    void update(QList<StockCountUnit> units, Options options);

    QLineEdit* packField(const QString& unitKey) const { return packFields_.value(unitKey); }
    QLineEdit* looseField() const { return loose_; }
    QString looseLabelText() const;
    QString errorText() const;

private:
    void rebuild();

    StockCountDraft& draft_;
    QList<StockCountUnit> units_;
    Options options_;
    QVBoxLayout* layout_;
    QHash<QString, QPointer<QLineEdit>> packFields_;
    QHash<QString, QPointer<QLabel>> packLabels_;
    QPointer<QLineEdit> loose_;
    QPointer<QLabel> looseLabel_;
    QPointer<QLabel> error_;
    int looseRevision_ = -1;
};

class StockCountTotal : public QWidget {
    Q_OBJECT
public:
    StockCountTotal(const QString& language, const QString& unitLabel, QWidget* parent = nullptr);
    void setTotal(const std::optional<StockQuantity>& total);
    QString totalText() const;

private:
    QString unitLabel_;
    QLabel* value_;
};
