// The owner's audit log: trashed sales, edited sales and deleted products, newest first, built in
// one pass over the module's sales and products at every change; a search and the kind chips
// (counted over what the search leaves). Read only.

#include "shop/ui/document_screens.h"

#include "books/numbered_lists.h"
#include "l10n/kavlo_localizations.h"
#include "shop/core/document_lists.h"
#include "shop/core/merchant_state.h"
#include "shop/ui/document_screen_parts.h"
#include "shop/ui/merchant_screen.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_segmented.h"
#include "ui/kavlo_table.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "widgets/record_search_bar.h"

#include <QPointer>

namespace kavlo::shop {

namespace {

using L = KavloLocalizations;

// Shows the log in a table whose model holds positions into log_, not the entries themselves. A
// shop change runs refresh(true), which rebuilds log_; typing in the search or choosing a chip
// runs refresh(false), which filters the log already built. Both paths then redo the chip counts,
// the empty text and the rows, and text() turns a position and one of these columns into a cell.
// cCount must stay last, since it gives the model its number of columns.
enum Col { cNumber, cTitle, cAction, cBy, cCount };

class AuditLogScreen : public QWidget {
public:
    explicit AuditLogScreen(MerchantScreen& root) : shop_(root.shop()), lang_(root.language()) {
        setObjectName(QStringLiteral("auditLogScreen"));
        model_ = new IndexRowsModel(cCount, [this](std::size_t i, int, int c) { return text(i, c); }, this);
        table_ = new KavloTable(this);
        table_->setObjectName(QStringLiteral("auditLogTable"));
        table_->setModel(model_);
        table_->setColumns({
            {L::t(lang_, "doc_number_short"), cNumber, {}, 1, 0},
            {L::t(lang_, "name"), cTitle, {}, 2, 0},
            {L::t(lang_, "audit_filter_all"), cAction, {}, 2, 0},
            {L::t(lang_, "audit_deleted_by"), cBy, {}, 4, 0},
        });
        RecordSearchBar::Options s;
        s.language = lang_;
        s.series = books::seriesOf(books::keys::sales);
        s.onChanged = [this](const QString& q) {
            query_ = q;
            refresh(false);
        };
        auto* search = new RecordSearchBar(s, this);
        chips_ = new KavloSegmented(this);
        chips_->setObjectName(QStringLiteral("auditChips"));
        chips_->setOnChanged([this](const QVariant& v) {
            kind_ = v.toInt();
            refresh(false);
        });
        using namespace kavlo::layout;
        Column{kavlo::label(L::t(lang_, "audit_log"), kavlo::kDialogTitle), search, chips_, grow(table_)}
            .margins(gap::lg)
            .attach(this);
        // With the screen as context the connection ends when the screen is destroyed, so the
        // lambda can't run on a dead object.
        connect(shop_, &MerchantShopState::changed, this, [this] { refresh(true); });
        refresh(true);
    }

private:
    // Without rebuild, log_ stays as it is and the filters run over it again. Once the shop is
    // gone the method returns early and the last rows stay on show.
    void refresh(bool rebuild) {
        if (!shop_) return;
        if (rebuild) log_ = buildAuditLog(shop_->sales().rows.view(), shop_->products().rows.view());
        const AuditView view = auditView(log_, query_, lang_);
        auto label = [this](const char* key, int n) {
            const QString t = L::t(lang_, key);
            return n > 0 ? t + QStringLiteral(" (%1)").arg(n) : t;
        };
        // The labels carry counts, so the segments are set anew on each refresh and the selection
        // is put back from kind_. The counts come from the search alone: choosing one chip doesn't
        // change the numbers on the others.
        chips_->setSegments({{QIcon(), label("audit_filter_all", view.all), -1},
                             {QIcon(), label("audit_action_modified", view.modified), int(AuditKind::modified)},
                             {QIcon(), label("audit_action_deleted_invoice", view.deletedInvoice), int(AuditKind::deletedInvoice)},
                             {QIcon(), label("audit_action_deleted_item", view.deletedItem), int(AuditKind::deletedItem)}});
        chips_->setSelected(kind_);
        std::vector<std::size_t> rows;
        // The matches point into log_, so subtracting its start gives the position: matches at
        // entries 1 and 4 give rows 1 and 4, and if only entry 4 is of the chosen kind, just 4 is
        // kept.
        for (const AuditEntry* e : view.matching)
            if (kind_ < 0 || int(e->kind) == kind_) rows.push_back(std::size_t(e - log_.data()));
        if (!query_.trimmed().isEmpty() && rows.empty())
            table_->setEmpty(L::t(lang_, "no_results"), kavlo::icon(kavlo::Icon::searchOff, kavlo::color(kavlo::Token::faint)));
        else
            table_->setEmpty(L::t(lang_, "audit_log_empty"), kavlo::icon(kavlo::Icon::history, kavlo::color(kavlo::Token::faint)));
        model_->setRows(std::move(rows));
    }

    QString text(std::size_t i, int column) const {
        // A position past the end of the current log gives an empty cell instead of a read outside
        // log_.
        if (i >= log_.size()) return {};
        const AuditEntry& e = log_[i];
        switch (column) {
        case cNumber: return e.docNo;
        case cTitle: return e.title;
        case cAction: return L::t(lang_, auditActionKey(e.kind).toLatin1().constData());
        case cBy: {
            QString line = L::t(lang_, e.kind == AuditKind::modified ? "audit_edited_by" : "audit_deleted_by") +
                           QStringLiteral(": ") + e.actor;
            // An entry without a time ends after the actor's name, with no separator.
            if (e.time) line += QStringLiteral(" | ") + e.time->toString(QStringLiteral("dd/MM/yyyy - HH:mm"));
            return line;
        }
        }
        return {};
    }

    QPointer<MerchantShopState> shop_;
    QString lang_;
    QString query_;
    // An AuditKind as a number, or -1 for all kinds.
    int kind_ = -1;
    std::vector<AuditEntry> log_;
    IndexRowsModel* model_ = nullptr;
    KavloTable* table_ = nullptr;
    KavloSegmented* chips_ = nullptr;
};

}  // namespace

// Gives null when the root has no shop, because the constructor connects to the shop without
// checking it.
QWidget* auditLogScreen(MerchantScreen& root) {
    if (!root.shop()) return nullptr;
    return new AuditLogScreen(root);
}

}  // namespace kavlo::shop
