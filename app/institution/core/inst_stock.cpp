/*
 * Works out how much stock a document still has to take or give back, and applies that to product
 * rows and lots. moveStock goes in three passes over one collected list: find the products named,
 * check the tracked ones, then write. The check finishes for all of them before the first write,
 * so a refused move leaves rows and lots as they were.
 */
#include "institution/core/inst_stock.h"

#include <cmath>

namespace kavlo::institution {

Quantities stockDifferences(const Quantities& target, const Quantities& applied) {
    Quantities out;
    QStringList seen;
    for (const auto& [id, qty] : applied) seen << id;
    for (const auto& [id, qty] : target)
        if (!seen.contains(id)) seen << id;
    for (const QString& id : seen) {
        // Positive takes more, negative gives back: a target of 2 with 5 already applied yields
        // -3.
        const double delta = quantityOf(target, id) - quantityOf(applied, id);
        if (delta != 0) out.emplace_back(id, delta);
    }
    return out;
}

QString availableText(double quantity) {
    // Only an exactly whole quantity loses its decimals: 3.999 is written "4.00", not "4".
    if (quantity == std::floor(quantity)) return QString::number(static_cast<qint64>(quantity));
    return QString::number(quantity, 'f', 2);
}

Result<QStringList, StockRefusal> moveStock(TrackedRows& products, InstLots& lots, const Quantities& deltas,
                                            const QString& reference, const Clock& clock) {
    if (deltas.empty()) return QStringList{};
    struct Known {
        std::size_t row;
        InstProduct product;
        double delta;
    };
    std::vector<Known> moving;
    const std::vector<Json>& rows = products.view();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].is_object()) continue;
        const QString id = json::textForm(rows[i], "id");
        bool named = false;
        for (const auto& [productId, qty] : deltas) named = named || productId == id;
        if (!named || id.isEmpty()) continue;
        std::optional<InstProduct> product = InstProduct::fromMap(rows[i], clock);
        if (!product) continue;
        moving.push_back({i, std::move(*product), quantityOf(deltas, id)});
    }

    StockRefusal refusal;
    for (const Known& k : moving) {
        // Give-backs and products whose expiry is not tracked cannot refuse the move; an untracked
        // shortage is met by the stop at 0 below.
        if (k.delta <= 0 || !lots.isTracked(k.product.id)) continue;
        const double available = lots.sellable(k.product.id, k.product.qty);
        // The margin absorbs floating-point rounding: 0.1 + 0.2 asked of 0.3 exceeds it by about
        // 6e-17 and must still pass.
        if (k.delta > available + 1e-9) refusal.items << k.product.name + QStringLiteral(" (") + availableText(available) + u')';
    }
    if (!refusal.items.isEmpty()) return fail(std::move(refusal));

    QStringList belowZero;
    for (const Known& k : moving) {
        if (k.delta == 0) continue;
        // With 3 in stock, a delta of 5 gives -2, which is stored as 0, while a delta of -2 gives
        // 5.
        double next = k.product.qty - k.delta;
        if (next < 0) {
            belowZero << k.product.name;
            next = 0;
        }
        products[k.row]["qty"] = next;
        if (!lots.hasAnyLot(k.product.id)) continue;
        // The lots are asked for the full delta, even when the stock stopped at 0. A give-back is
        // passed as a positive quantity under the same reference.
        if (k.delta > 0) lots.consume(k.product.id, reference, k.delta);
        else lots.restore(k.product.id, reference, -k.delta);
        // Comes last, so the lots are trimmed to the quantity just stored.
        lots.trimTo(k.product.id, next);
    }
    return belowZero;
}

}  // namespace kavlo::institution
