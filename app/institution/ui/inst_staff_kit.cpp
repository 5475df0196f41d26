#include "institution/ui/inst_staff_kit.h"

#include "institution/core/institution_state.h"
#include "l10n/kavlo_localizations.h"
#include "navigation/navigator.h"
#include "screens/desktop/desktop_workspace.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "ui/redraw_when_shown.h"
#include "utils/money.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavlo::institution::staffui {

using namespace kavlo::layout;

QColor teal() { return kavlo::color(Token::accent); }
QColor green() { return kavlo::color(Token::success); }
QColor red() { return kavlo::color(Token::danger); }
QColor orange() { return kavlo::color(Token::warning); }
QColor slate() { return kavlo::color(Token::inkSoft); }
QColor grey() { return kavlo::color(Token::muted); }
QColor inkText() { return kavlo::color(Token::ink); }
QColor mutedText() { return kavlo::color(Token::muted); }
QColor onFill() { return kavlo::color(Token::onAccent); }
QColor rowBorder() { return kavlo::color(Token::hairline); }

QString money0(double amount, const QString& currency) { return money::format(amount, currency, 0); }
QString money2(double amount, const QString& currency) { return money::format(amount, currency, 2); }

KavloField* amountField(const QString& label, const QIcon& icon, bool figuresOnly) {
    auto* field = new KavloField(kavloInputDecoration(label, icon));
    QLineEdit* edit = field->lineEdit();
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    selectAllOnFocus(edit);
    if (figuresOnly)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), edit));
    return field;
}

QWidget* cellText(const QString& text, const QColor& colour, int weight, Qt::Alignment align) {
    auto* label = kavlo::label(text, 13, weight, colour, nullptr, {.align = align | Qt::AlignVCenter});
    label->setMinimumWidth(20);
    label->setToolTip(text);
    return label;
}

QFrame* listRow(QFrame* row, bool odd, const QColor& border) {
    row->setObjectName(QStringLiteral("instRow"));
    row->setStyleSheet(QStringLiteral("#instRow{background:%1;border:1px solid %2;border-radius:10px;}")
                           .arg(kavlo::css(odd ? Token::rowFill : Token::card), border.name(QColor::HexArgb)));
    return row;
}

TapRow::TapRow(std::function<void()> onTap) : onTap_(std::move(onTap)) {
    if (onTap_) setCursor(Qt::PointingHandCursor);
}

void TapRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
    QFrame::mouseReleaseEvent(event);
}

QToolButton* iconButton(kavlo::Icon icon, const QColor& colour, const QString& tip, std::function<void()> onPress) {
    auto* b = new QToolButton;
    b->setIcon(kavlo::icon(icon, colour));
    b->setIconSize(QSize(18, 18));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    QObject::connect(b, &QToolButton::clicked, b, [onPress = std::move(onPress)] { onPress(); });
    return b;
}

QWidget* scrolledRows(QVBoxLayout*& rows) {
    auto* inner = new QWidget;
    rows = new QVBoxLayout(inner);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(inner);
    return scroll;
}

void clearRows(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of the screen's children at once: a finder run before the next event loop turn
            // sees only the rows drawn now.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

void replaceWidget(QWidget*& slot, QWidget* next) {
    if (slot && slot->parentWidget() && slot->parentWidget()->layout()) {
        slot->parentWidget()->layout()->replaceWidget(slot, next);
        slot->hide();
        slot->setParent(nullptr);
        slot->deleteLater();
    }
    slot = next;
}

QWidget* greyLine(const QString& text) {
    auto* l = kavlo::label(text, 14, 500, mutedText(), nullptr, {.align = Qt::AlignCenter});
    l->setObjectName(QStringLiteral("instEmptyText"));
    l->setMinimumHeight(80);
    return l;
}

QWidget* headerRow(std::initializer_list<std::pair<QString, int>> columns, int leading, int trailing) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 0, 12, 0);
    if (leading) row->addSpacing(leading);
    for (const auto& [label, flex] : columns) row->addWidget(cellText(label, inkText(), 700), flex);
    if (trailing) row->addSpacing(trailing);
    return box;
}

bool pushOverTab(QWidget* from, QWidget* page, const QString& language) {
    for (QWidget* w = from; w; w = w->parentWidget()) {
        auto* tab = qobject_cast<WorkspaceTabContent*>(w);
        if (!tab) continue;
        QPointer<Navigator> nav(tab->navigator());
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("instPushedPage"));
        auto* back = new KavloButton(KavloLocalizations::t(language, "back"), [nav] {
            if (nav) nav->pop();
        });
        back->setObjectName(QStringLiteral("instPageBack"));
        back->setIcon(kavlo::icon(kavlo::Icon::back, kavlo::color(Token::accent)));
        back->setMirroredInRtl(true);
        back->setVariant(KavloButtonVariant::soft);
        Column{Row{back, Stretch{}}.margins(gap::md, gap::sm), grow(page)}.spacing(0).attach(box);
        nav->push(box);
        return true;
    }
    delete page;
    return false;
}

void tellRefusal(QWidget* context, const QString& language, InstListError error, const char* fieldKey) {
    const auto t = [&language](const char* key) { return KavloLocalizations::t(language, key); };
    switch (error) {
    case InstListError::blankName:
        showRequiredMissing(context, language, fieldKey ? std::optional<QString>(t(fieldKey)) : std::nullopt);
        return;
    case InstListError::badAmount: showRequiredMissing(context, language, t(fieldKey ? fieldKey : "amount")); return;
    case InstListError::saveFailed: return;
    case InstListError::badDate:
    case InstListError::changed:
    case InstListError::exceedsBalance:
    case InstListError::sameAccount: break;
    }
    const char* key = error == InstListError::badDate          ? "inst_date_unreadable"
                      : error == InstListError::exceedsBalance ? "withdraw_exceeds"
                      : error == InstListError::sameAccount    ? "same_account_transfer"
                                                               : "inst_row_changed";
    KavloSnack snack;
    snack.text = t(key);
    snack.fill = kavlo::color(Token::danger);
    snack.durationMs = 6000;
    showAppSnack(context, snack);
}

void followLists(QWidget* screen, InstitutionState* state, std::function<void()> redraw) {
    if (!state) return;
    auto* later = new RedrawWhenShown(screen, std::move(redraw));
    QObject::connect(state, &InstitutionState::changed, later, [later] { later->request(); });
}

}  // namespace kavlo::institution::staffui
