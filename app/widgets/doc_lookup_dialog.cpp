#include "widgets/doc_lookup_dialog.h"
#include "ui/kavlo_text.h"

#include "l10n/kavlo_localizations.h"
#include "books/doc_numbering.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_tokens.h"
#include "utils/money.h"
#include "utils/time_text.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_spinner.h"
#include "widgets/control_parts.h"
#include "widgets/doc_no_chip.h"
#include "widgets/record_search_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace kavlo;

namespace {

constexpr int kContentWidth = 380;

// Small hint tags, centred and wrapping, 6 apart.
class TagFlow : public QWidget {
public:
    TagFlow(const QStringList& texts, QWidget* parent) : QWidget(parent) {
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
        for (const QString& t : texts) {
            auto* tag = new QLabel(t, this);
            QFont f(QStringLiteral("monospace"));
            f.setStyleHint(QFont::Monospace);
            f.setPixelSize(11);
            tag->setFont(f);
            tag->setContentsMargins(8, 3, 8, 3);
            tag->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 6px; }").arg(kavlo::css(kavlo::Token::paleFill), kavlo::css(kavlo::Token::muted)));
            tag->setLayoutDirection(Qt::LeftToRight);
            tags_ << tag;
        }
    }
    QStringList texts() const {
        QStringList out;
        for (QLabel* t : tags_) out << t->text();
        return out;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return place(w, false); }
    QSize sizeHint() const override { return {kContentWidth, heightForWidth(kContentWidth)}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    // Lines of tags, each line centred; returns the height used.
    int place(int width, bool apply) const {
        constexpr int gap = 6;
        QList<QList<QLabel*>> lines{{}};
        int lineWidth = 0;
        for (QLabel* t : tags_) {
            const int w = t->sizeHint().width();
            if (!lines.last().isEmpty() && lineWidth + gap + w > width) {
                lines.append(QList<QLabel*>{});
                lineWidth = 0;
            }
            lineWidth += (lines.last().isEmpty() ? 0 : gap) + w;
            lines.last().append(t);
        }
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        int y = 0;
        for (const auto& line : lines) {
            int total = 0, h = 0;
            for (QLabel* t : line) {
                total += t->sizeHint().width();
                h = std::max(h, t->sizeHint().height());
            }
            total += gap * std::max<qsizetype>(0, line.size() - 1);
            int x = std::max(0, (width - total) / 2);
            for (QLabel* t : line) {
                const int w = t->sizeHint().width();
                if (apply) t->setGeometry(rtl ? width - x - w : x, y, w, h);
                x += w + gap;
            }
            y += h + gap;
        }
        return std::max(0, y - gap);
    }

    QList<QLabel*> tags_;
};

QString sectionName(const QString& language, const QString& section) {
    return KavloLocalizations::t(language, section == QLatin1String("institution") ? "institution" : "merchant");
}

}  // namespace

DocResultCard::DocResultCard(const DocHit& hit, const QString& language, Clipboard& clipboard, QWidget* parent)
    : KavloCard(nullptr, parent) {
    // A pale teal card with a teal border.
    setColor(kavlo::color(kavlo::Token::accent, 0.06));
    setBorderColor(kavlo::color(kavlo::Token::accent, 0.25));
    setRadius(HT::radiusMd);
    setFlat(true);
    setInset(12);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    chip_ = new DocNoChip(hit.docNo, language, false, clipboard, this);
    top->addWidget(chip_, 0, Qt::AlignVCenter);
    top->addStretch(1);
    section_ = kavlo::label(sectionName(language, hit.section), 11, QFont::Bold, kavlo::color(kavlo::Token::muted), this);
    top->addWidget(section_, 0, Qt::AlignVCenter);
    column->addLayout(top);
    column->addSpacing(8);
    label_ = kavlo::label(hit.label(), 15, QFont::Bold, kavlo::color(kavlo::Token::ink), this);
    label_->setWordWrap(true);
    column->addWidget(label_);
    if (const auto stored = hit.date()) {
        if (const auto shown = dateText(*stored)) {
            column->addSpacing(3);
            date_ = kavlo::label(*shown, 12, QFont::Normal, kavlo::color(kavlo::Token::muted), this);
            // A date reads left to right but still sits at the start of the card.
            date_->setAlignment(layoutDirection() == Qt::RightToLeft ? (Qt::AlignRight | Qt::AlignAbsolute) : Qt::AlignLeft);
            column->addWidget(date_);
        }
    }
    if (const auto amount = hit.amount()) {
        column->addSpacing(3);
        amount_ = kavlo::label(money::format(*amount), 14, QFont::ExtraBold, kavlo::color(kavlo::Token::accentText), this);
        // Numbers keep their reading order in Arabic.
        amount_->setLayoutDirection(Qt::LeftToRight);
        amount_->setAlignment(layoutDirection() == Qt::RightToLeft ? (Qt::AlignRight | Qt::AlignAbsolute) : Qt::AlignLeft);
        column->addWidget(amount_);
    }
    setChild(content);
}

std::optional<QString> DocResultCard::dateText(const QString& stored) {
    const auto instant = timetext::parseIso(stored.trimmed());
    if (!instant) return std::nullopt;
    // A text with a zone reads as that moment in UTC; one without as local time.
    static const QRegularExpression zone(QStringLiteral("(Z|[+-]\\d\\d:?\\d\\d)$"), QRegularExpression::CaseInsensitiveOption);
    const bool hasTime = stored.contains(u'T') || stored.trimmed().contains(u' ');
    const QDate d = (hasTime && zone.match(stored.trimmed()).hasMatch()) ? instant->toUtc().date() : instant->toLocal().date();
    if (!d.isValid()) return std::nullopt;
    return QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month(), 2, 10, QLatin1Char('0')).arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString DocResultCard::sectionText() const { return section_->text(); }
QString DocResultCard::labelText() const { return label_->text(); }
std::optional<QString> DocResultCard::shownDate() const {
    return date_ ? std::optional<QString>(date_->text()) : std::nullopt;
}
std::optional<QString> DocResultCard::shownAmount() const {
    return amount_ ? std::optional<QString>(amount_->text()) : std::nullopt;
}


const QStringList& DocLookupView::hintPrefixes() {
    // Sales invoice, purchase invoice, quotation, customer, supplier, product, expense.
    static const QStringList prefixes{QStringLiteral("SI"), QStringLiteral("PI"), QStringLiteral("QT"), QStringLiteral("C"),
                                      QStringLiteral("S"),  QStringLiteral("P"),  QStringLiteral("EXP")};
    return prefixes;
}

DocLookupView::DocLookupView(QString language, Clipboard& clipboard, DocLocator::ListLoader load, QWidget* parent)
    : QWidget(parent), language_(std::move(language)), clipboard_(clipboard), load_(std::move(load)) {
    setFixedWidth(kContentWidth);
    setLayoutDirection(language_ == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    RecordSearchBar::Options o;
    o.language = language_;
    o.hint = DocSeriesRegistry::series(QStringLiteral("sales_invoice")).format(125);
    o.initialText = state_.query;
    o.autofocus = true;
    o.onChanged = [this](const QString& text) { run(text); };
    bar_ = new RecordSearchBar(o, this);
    column->addWidget(bar_);
    column->addSpacing(14);

    slot_ = new QWidget(this);
    auto* slot = new QVBoxLayout(slot_);
    slot->setContentsMargins(0, 0, 0, 0);
    slot->setSpacing(0);
    ring_ = new KavloSpinner(24, 2.5, kavlo::color(kavlo::Token::accent), slot_);
    auto* ringBox = new QWidget(slot_);
    auto* rb = new QHBoxLayout(ringBox);
    rb->setContentsMargins(0, 18, 0, 18);
    rb->addStretch(1);
    rb->addWidget(ring_);
    rb->addStretch(1);
    ringBox->setObjectName(QStringLiteral("busyView"));
    slot->addWidget(ringBox);

    QStringList tagTexts;
    for (const QString& p : hintPrefixes()) tagTexts << p + QLatin1Char('-');
    tags_ = new TagFlow(tagTexts, slot_);
    slot->addWidget(tags_);

    notFound_ = kavlo::label(KavloLocalizations::t(language_, "doc_not_found"), 13, QFont::Normal, kavlo::color(kavlo::Token::muted), slot_);
    notFound_->setAlignment(Qt::AlignCenter);
    notFound_->setWordWrap(true);
    notFound_->setContentsMargins(0, 14, 0, 14);
    slot->addWidget(notFound_);
    column->addWidget(slot_);
    refresh();
}

DocLookupView::Shown DocLookupView::shown() const {
    if (state_.busy) return Shown::busy;
    if (state_.hit) return Shown::hit;
    return DocNumbering::parse(state_.query) ? Shown::notFound : Shown::prefixes;
}

QStringList DocLookupView::shownPrefixTags() const {
    return shown() == Shown::prefixes ? static_cast<TagFlow*>(tags_)->texts() : QStringList();
}

QString DocLookupView::notFoundText() const {
    return shown() == Shown::notFound ? notFound_->text() : QString();
}

void DocLookupView::run(const QString& text) {
    const auto request = state_.begin(text);
    refresh();
    if (request) lookup(*request, text);
}

QCoro::Task<> DocLookupView::lookup(int request, QString text) {
    QPointer<DocLookupView> self(this);
    // The search goes on through its lists after the dialog has closed; from then on it reads
    // nothing, since what the loader reads from may have gone with the dialog's owner.
    DocLocator::ListLoader load = [self, inner = load_](kavlo::books::StorageKey list) {
        return self ? inner(list) : std::nullopt;
    };
    auto hit = co_await DocLocator::findAsync(std::move(text), std::move(load));
    // A closed dialog drops its lookups; a newer keystroke drops the older ones.
    if (!self) co_return;
    if (state_.finish(request, std::move(hit))) refresh();
}

void DocLookupView::refresh() {
    const Shown now = shown();
    ring_->parentWidget()->setVisible(now == Shown::busy);
    tags_->setVisible(now == Shown::prefixes);
    notFound_->setVisible(now == Shown::notFound);
    if (card_) {
        card_->hide();
        card_->deleteLater();
        card_ = nullptr;
    }
    if (now == Shown::hit) {
        card_ = new DocResultCard(*state_.hit, language_, clipboard_, slot_);
        static_cast<QVBoxLayout*>(slot_->layout())->addWidget(card_);
    }
    if (layout()) layout()->activate();
    updateGeometry();
    refitKavloModal(this);
    emit viewChanged();
}

QCoro::Task<> showDocLookup(QWidget* context, QString language, Clipboard& clipboard, DocLocator::ListLoader load) {
    QWidget* over = KavloModalHost::targetFor(context, false);
    if (!over) co_return;
    auto* host = new KavloModalHost(context, KavloModalHost::Kind::alert);  // a click outside closes it
    KavloDialog::Options o;
    o.title = KavloLocalizations::t(language, "doc_go_to");
    o.icon = kavlo::icon(kavlo::Icon::globeSearch);
    o.body = new DocLookupView(language, clipboard, std::move(load));
    o.maxWidth = kContentWidth + 48;
    auto* close = new KavloButton(KavloLocalizations::t(language, "close"));
    close->setObjectName(QStringLiteral("docLookupClose"));
    close->setVariant(KavloButtonVariant::soft);
    close->setTone(KavloTone::neutral);
    o.actions = {close};
    auto* dialog = new KavloDialog(o);
    dialog->setObjectName(QStringLiteral("docLookupDialog"));
    close->setOnPressed([dialog] { closeKavloModal(dialog); });
    host->setContent(dialog);
    co_await runKavloModal(host);
}
