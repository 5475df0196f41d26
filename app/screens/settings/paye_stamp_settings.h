#pragma once
// The owner's settings of the red "PAYÉ" stamp on fully paid invoices: whether it is printed and
// what it carries besides the word and the date. `PayeStampSettings` is the tile of the settings'
// Store & billing section (it follows the app state); it opens `PayeStampPage`, whose card holds
// the switch and, while the stamp is on, the choice of what it shows. Every change goes through
// `AppState::setPayeStamp` with only the value that changed.

#include "models/paye_stamp.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_list_row.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class AppState;
class KavloSegmented;
class QLabel;

// The on/off switch of the card, drawn in the stamp's red when on.
class StampSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit StampSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {46, 26}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

class PayeStampCard : public KavloCard {
    Q_OBJECT
public:
    explicit PayeStampCard(AppState& state, QWidget* parent = nullptr);

    StampSwitch* switchButton() const { return switch_; }
    // Shown only while the stamp is on.
    QWidget* modeBox() const { return modeBox_; }
    KavloSegmented* modeChoice() const { return modes_; }

private:
    void refresh();

    AppState& state_;
    QLabel* title_ = nullptr;
    StampSwitch* switch_ = nullptr;
    QWidget* modeBox_ = nullptr;
    QLabel* carries_ = nullptr;
    KavloSegmented* modes_ = nullptr;
};

class PayeStampPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 680;
    explicit PayeStampPage(AppState& state, QWidget* parent = nullptr);
    PayeStampCard* card() const { return card_; }
    QString titleText() const;

private:
    QLabel* title_ = nullptr;
    PayeStampCard* card_ = nullptr;
};

class PayeStampSettings : public KavloListRow {
    Q_OBJECT
public:
    // Shows the page (the settings open it in a module popup); without one the tile opens it as a
    // kit dialog page.
    using OpenPage = std::function<void(QWidget* page)>;

    PayeStampSettings(AppState& state, QString language, OpenPage openPage = {}, QWidget* parent = nullptr);

    QString titleText() const;
    QString subtitleText() const;
    // What a tap does: makes the page and shows it.
    void open();

private:
    void refresh();

    AppState& state_;
    QString lang_;
    OpenPage openPage_;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
};
