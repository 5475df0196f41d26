#include "widgets/compact_options.h"

#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_paint.h"
#include "ui/kavlo_theme.h"
#include "ui/kavlo_ui_settings.h"
#include "ui/kavlo_icons.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace kavlo;

int compactMenuWidth(const QStringList& labels, const QFont& font, qreal overlayWidth) {
    const QFontMetricsF fm(font);
    qreal width = 180;
    for (const QString& label : labels) width = std::max(width, fm.horizontalAdvance(label) + 92);
    width = std::min<qreal>(width, 300);
    width = std::min<qreal>(width, overlayWidth - 32);
    return static_cast<int>(std::ceil(width));
}

int compactMenuWidth(const QStringList& labels, qreal overlayWidth) { return compactMenuWidth(labels, kitFont(13, 400), overlayWidth); }

bool compactOptionMatches(const CompactOptionView& option, const QString& query) {
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) return true;
    const QString hay = (option.label + QLatin1Char(' ') + option.detail + QLatin1Char(' ') + option.valueText).toLower();
    return hay.contains(q);
}

int compactDialogMaxHeight(int screenHeight, int keyboardHeight) { return std::clamp(screenHeight - keyboardHeight - 96, 160, 400); }

namespace {

// The rows of the menu and of the dialog, painted; hover and arrow keys light one, a click or
// Enter picks it.
class OptionList : public QWidget {
public:
    OptionList(const QVector<CompactOptionView>* options, bool dialog, QWidget* parent)
        : QWidget(parent), options_(options), dialog_(dialog) {
        setObjectName(QStringLiteral("compactList"));
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    void setShown(QVector<int> shown) {
        shown_ = std::move(shown);
        lit_ = -1;
        setFixedHeight(contentHeight());
        update();
    }
    const QVector<int>& shown() const { return shown_; }
    int rowHeight(int i) const {
        if (!dialog_) return 46;
        return (*options_)[shown_[i]].detail.isEmpty() ? 44 : 52;
    }
    int contentHeight() const {
        int h = 0;
        for (int i = 0; i < shown_.size(); ++i) h += rowHeight(i);
        return h + (dialog_ && !shown_.isEmpty() ? 8 : 0);
    }
    std::function<void(int)> onPick;

protected:
    int rowAt(int y) const {
        int top = 0;
        for (int i = 0; i < shown_.size(); ++i) {
            if (y >= top && y < top + rowHeight(i)) return i;
            top += rowHeight(i);
        }
        return -1;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KavloThemeData& theme = activeKavloTheme();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        int top = 0;
        for (int i = 0; i < shown_.size(); ++i) {
            const CompactOptionView& o = (*options_)[shown_[i]];
            const QRect row(0, top, width(), rowHeight(i));
            top += row.height();
            if (i == lit_) {
                QColor hover = theme.text;
                hover.setAlphaF(0.06f);
                p.fillRect(row, hover);
            }
            const int side = dialog_ ? 16 : 12;
            QRect inner = row.adjusted(side, 0, -side, 0);
            // Leading control.
            const int lead = 24;
            QRect leadBox(rtl ? inner.right() - lead + 1 : inner.left(), row.center().y() - lead / 2, lead, lead);
            if (!o.leadingIcon.isNull()) {
                paintTintedIcon(p, QRectF(leadBox).adjusted(2, 2, -2, -2), o.leadingIcon, theme.muted);
            } else if (!o.leadingText.isEmpty()) {
                p.setFont(kitFont(16, 400));
                p.setPen(theme.text);
                p.drawText(leadBox, Qt::AlignCenter, o.leadingText);
            }
            const int gap = dialog_ ? 16 : 10;
            inner = rtl ? inner.adjusted(0, 0, -(lead + gap), 0) : inner.adjusted(lead + gap, 0, 0, 0);
            if (o.selected) {
                const int c = dialog_ ? 19 : 18;
                QRectF check(rtl ? inner.left() : inner.right() - c + 1, row.center().y() - c / 2.0, c, c);
                paintIcon(p, check, Icon::check, theme.primary);
                inner = rtl ? inner.adjusted(c + 8, 0, 0, 0) : inner.adjusted(0, 0, -(c + 8), 0);
            }
            const Qt::Alignment align = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
            const QFont labelFont = kitFont(13, 500);
            p.setFont(labelFont);
            p.setPen(o.color.value_or(theme.text));
            if (dialog_ && !o.detail.isEmpty()) {
                const QRect labelBox(inner.left(), row.top() + 6, inner.width(), 22);
                const QRect detailBox(inner.left(), row.top() + 27, inner.width(), 18);
                p.drawText(labelBox, align, QFontMetrics(labelFont).elidedText(o.label, Qt::ElideRight, inner.width()));
                p.setFont(kitFont(11, 500));
                p.setPen(theme.muted);
                p.drawText(detailBox, align, o.detail);
            } else {
                p.drawText(inner, align, QFontMetrics(labelFont).elidedText(o.label, Qt::ElideRight, inner.width()));
            }
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const int i = rowAt(e->position().toPoint().y());
        if (i != lit_) {
            lit_ = i;
            update();
        }
    }
    void leaveEvent(QEvent*) override {
        lit_ = -1;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const int i = rowAt(e->position().toPoint().y());
        if (e->button() == Qt::LeftButton && i >= 0 && onPick) onPick(shown_[i]);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Down || e->key() == Qt::Key_Up) {
            if (shown_.isEmpty()) return;
            lit_ = std::clamp(lit_ + (e->key() == Qt::Key_Down ? 1 : -1), 0, static_cast<int>(shown_.size()) - 1);
            update();
            return;
        }
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && lit_ >= 0 && onPick) {
            onPick(shown_[lit_]);
            return;
        }
        QWidget::keyPressEvent(e);
    }

private:
    const QVector<CompactOptionView>* options_;
    bool dialog_;
    QVector<int> shown_;
    int lit_ = -1;
};

class ScrollBox : public QScrollArea {
public:
    explicit ScrollBox(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
    }
};

// The popup menu: surface fill, corners 15 with a 1-pixel outline border.
class OptionMenu : public QWidget {
public:
    OptionMenu(QVector<CompactOptionView> options) : options_(std::move(options)) {
        setObjectName(QStringLiteral("compactMenu"));
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(1, 6, 1, 6);
        auto* scroll = new ScrollBox(this);
        list_ = new OptionList(&options_, false, nullptr);
        QVector<int> all;
        for (int i = 0; i < options_.size(); ++i) all << i;
        list_->setShown(all);
        list_->onPick = [this](int i) { closeKavloModal(this, i); };
        scroll->setWidget(list_);
        list_->setAutoFillBackground(false);
        v->addWidget(scroll);
    }
    OptionList* list() const { return list_; }
    int contentHeight() const { return list_->contentHeight() + 12; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KavloThemeData& theme = activeKavloTheme();
        p.setPen(QPen(theme.outline, 1));
        p.setBrush(theme.surface);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
    }

private:
    QVector<CompactOptionView> options_;
    OptionList* list_;
};

// The dialog: title and close button, an optional search field, the matching rows or the empty text.
class OptionDialog : public QWidget {
public:
    OptionDialog(QVector<CompactOptionView> options, const CompactOptionsArgs& args, int maxHeight)
        : options_(std::move(options)), args_(args), maxHeight_(maxHeight) {
        const KavloThemeData& theme = activeKavloTheme();
        setObjectName(QStringLiteral("compactDialog"));
        setFixedWidth(360);
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        auto* head = new QHBoxLayout();
        head->setContentsMargins(16, 8, 8, 0);  // physical sides in every language
        auto* title = new QLabel(args.title.isEmpty() ? args.searchLabel : args.title, this);
        title->setObjectName(QStringLiteral("compactTitle"));
        title->setFont(kitFont(16, 700));
        QPalette tp = title->palette();
        tp.setColor(QPalette::WindowText, theme.text);
        title->setPalette(tp);
        head->addWidget(title, 1);
        auto* close = new KavloIconButton(Icon::close, this);
        close->setObjectName(QStringLiteral("compactClose"));
        close->setBoxSize(40);
        close->setIconSize(20);
        close->setTooltip(KavloLocalizations::t(kavloUiSettings().language, "close"));
        close->setOnPressed([this] { closeKavloModal(this); });
        head->addWidget(close);
        v->addLayout(head);
        if (args.searchable) {
            search_ = new QLineEdit(this);
            search_->setObjectName(QStringLiteral("compactSearch"));
            search_->setPlaceholderText(args.searchLabel);
            search_->addAction(kavlo::icon(Icon::search), QLineEdit::LeadingPosition);
            auto* box = new QHBoxLayout();
            box->setContentsMargins(12, 4, 12, 8);
            box->addWidget(search_);
            v->addLayout(box);
            connect(search_, &QLineEdit::textChanged, this, [this](const QString& q) { filter(q); });
        }
        scroll_ = new ScrollBox(this);
        list_ = new OptionList(&options_, true, nullptr);
        list_->onPick = [this](int i) { closeKavloModal(this, i); };
        scroll_->setWidget(list_);
        list_->setAutoFillBackground(false);
        v->addWidget(scroll_, 1);
        empty_ = new QLabel(args.emptyLabel, this);
        empty_->setObjectName(QStringLiteral("compactEmpty"));
        empty_->setAlignment(Qt::AlignCenter);
        empty_->setWordWrap(true);
        empty_->setContentsMargins(20, 20, 20, 20);
        empty_->setFont(kitFont(13, 500));
        v->addWidget(empty_);
        filter(QString());
    }
    OptionList* list() const { return list_; }
    QLabel* emptyLabel() const { return empty_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override {
        int h = 48 + (search_ ? search_->sizeHint().height() + 12 : 0);
        h += list_->shown().isEmpty() ? empty_->sizeHint().height() : list_->contentHeight();
        return std::min(h, maxHeight_);
    }
    QSize sizeHint() const override { return {360, heightForWidth(360)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(activeKavloTheme().surface);
        p.drawRoundedRect(QRectF(rect()), 22, 22);
    }

private:
    void filter(const QString& query) {
        QVector<int> shown;
        for (int i = 0; i < options_.size(); ++i)
            if (compactOptionMatches(options_[i], query)) shown << i;
        list_->setShown(shown);
        scroll_->setVisible(!shown.isEmpty());
        empty_->setVisible(shown.isEmpty());
        if (auto* host = KavloModalHost::of(this)) {
            // The dialog follows its content's height.
            const QRect r = host->contentGeometry();
            if (host->content() == this && isVisible()) setGeometry(r);
        }
    }

    QVector<CompactOptionView> options_;
    CompactOptionsArgs args_;
    int maxHeight_;
    QLineEdit* search_ = nullptr;
    ScrollBox* scroll_;
    OptionList* list_;
    QLabel* empty_;
};

}  // namespace

QCoro::Task<std::optional<int>> showCompactOptionsIndex(QWidget* anchor, QVector<CompactOptionView> options, CompactOptionsArgs args) {
    if (!anchor) co_return std::optional<int>{};
    const bool dialog = args.searchable || args.useDialog;
    QWidget* over = KavloModalHost::targetFor(anchor, !dialog);
    KavloModalHost* host = nullptr;
    if (dialog) {
        host = new KavloModalHost(anchor, KavloModalHost::Kind::alert);
        host->setObjectName(QStringLiteral("compactOptionsDialog"));
        const int screenHeight = over->screen() ? over->screen()->availableGeometry().height() : over->height();
        host->setContent(new OptionDialog(std::move(options), args, std::min(compactDialogMaxHeight(screenHeight, 0), over->height() - 48)));
    } else {
        host = new KavloModalHost(anchor, KavloModalHost::Kind::popup, KavloModalHost::Layer::window);
        host->setObjectName(QStringLiteral("compactOptionsMenu"));
        QStringList labels;
        for (const auto& o : options) labels << o.label;
        auto* menu = new OptionMenu(std::move(options));
        host->setContent(menu);
        // Anchored below the clicked control at its start edge; above it when there is no room.
        QRect box = anchor->isVisible() ? QRect(anchor->mapTo(over, QPoint(0, 0)), anchor->size())
                                        : QRect(over->width() / 2, over->height() / 2, 1, 1);
        const int w = compactMenuWidth(labels, over->width());
        const int h = std::min(menu->contentHeight(), static_cast<int>(over->height() * 0.55));
        const bool rtl = anchor->layoutDirection() == Qt::RightToLeft;
        int x = rtl ? box.right() + 1 - w : box.left();
        x = std::clamp(x, 8, std::max(8, over->width() - w - 8));
        int y = box.bottom() + 4;
        if (y + h > over->height() - 8) y = std::max(8, box.top() - 4 - h);
        host->setPopupGeometry(QRect(x, y, w, h));
    }
    const QVariant v = co_await runKavloModal(host);
    if (!v.isValid()) co_return std::optional<int>{};
    co_return std::optional<int>(v.toInt());
}
