/*
 * Derives each asset's depreciation from its stored cost, life and purchase date whenever it is
 * asked for; the written-off figures are not stored. The totals add up those per-asset values for
 * one given moment. Saving checks the form, then fills either the existing row through changeRow
 * or a new map appended to the state's list and saved with saveList.
 */
#include "institution/core/inst_staff_assets.h"

#include "institution/core/institution_state.h"
#include "utils/clock.h"
#include "utils/time_text.h"
#include "utils/typed_number.h"

#include <algorithm>

namespace kavlo::institution {

namespace keys = books::keys;

namespace {

constexpr qint64 kMicrosPerDay = 86'400'000'000;

// Keeps the exact instant, not just the day. Blank and unreadable both give nullopt, so a caller
// that treats them differently must test for blank itself.
std::optional<timetext::Instant> instantOf(const QString& text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    return timetext::parseIso(text.trimmed());
}

}  // namespace

const QStringList& assetCategories() {
    static const QStringList kCategories{QStringLiteral("furniture"), QStringLiteral("equipment"),
                                         QStringLiteral("vehicle"), QStringLiteral("electronics"),
                                         QStringLiteral("other")};
    return kCategories;
}

// Cost 1000 over 5 years is 200 a year; after 730 days 400 is written off and 600 remains. From
// day 1825 on the value stays at 0.
AssetValues assetValues(const Json& asset, const QDateTime& now) {
    AssetValues v;
    v.cost = json::number(asset, "cost");
    const qint64 life = json::whole(asset, "usefulLifeYears", 1);
    const timetext::Instant at = timetext::Instant::fromDateTime(now);
    const timetext::Instant bought = instantOf(json::text(asset, "purchaseDate")).value_or(at);
    // A life below 1 gives no yearly amount, which avoids dividing by zero and leaves the asset at
    // its full cost.
    v.annual = life >= 1 ? v.cost / static_cast<double>(life) : 0.0;
    // Only complete 24-hour days count: 36 hours after the purchase is 1 day. A purchase further
    // ahead gives negative days, which the next step raises to 0.
    const qint64 days = (at.microsSinceEpoch - bought.microsSinceEpoch) / kMicrosPerDay;  // cut toward zero
    const double written = static_cast<double>(days) / 365.0 * v.annual;
    // The inner max keeps the upper bound from going below zero, so a negative stored cost shows
    // no depreciation.
    v.accumulated = std::min(std::max(written, 0.0), std::max(v.cost, 0.0));
    v.current = v.cost - v.accumulated;
    return v;
}

AssetTotals assetTotals(const TrackedRows& assets, const QDateTime& now) {
    AssetTotals t;
    for (const Json& a : assets.view()) {
        if (!a.is_object()) continue;
        const AssetValues v = assetValues(a, now);
        t.current += v.current;
        t.accumulated += v.accumulated;
        t.cost += v.cost;
    }
    return t;
}

std::optional<double> formCost(const QString& text) {
    if (text.trimmed().isEmpty()) return 0.0;
    const std::optional<double> value = typedNumber(text);
    if (!value || *value < 0) return std::nullopt;
    return *value + 0.0;
}

QCoro::Task<Result<RowRef, InstListError>> saveAsset(InstLists in, std::optional<RowRef> row, AssetForm form) {
    if (form.name.trimmed().isEmpty()) co_return fail(InstListError::blankName);
    const std::optional<double> cost = formCost(form.cost);
    // The category must match a listed one exactly, including case; a wrong one is reported with
    // the same error as a bad cost.
    if (!cost || !assetCategories().contains(form.category)) co_return fail(InstListError::badAmount);
    // Text that is not a whole number becomes 1 instead of being refused.
    const qint64 life = typed::parseWhole(form.lifeYears.trimmed(), typed::kStrict).value_or(1);
    const QString now = timetext::localIso(in.clock.now());
    const auto fill = [form, cost, life, now](Json& a) -> std::optional<InstListError> {
        if (!a.is_object()) return InstListError::changed;
        QString bought = now;
        // A date that reads is stored with its time of day. Unreadable text passes only if it
        // equals the stored text, and a blank takes the current time, on an edit too. This comes
        // before the first write so that a refusal changes nothing.
        if (const std::optional<timetext::Instant> at = instantOf(form.purchaseDate)) bought = timetext::localIso(*at);
        else if (!form.purchaseDate.trimmed().isEmpty() && form.purchaseDate != json::text(a, "purchaseDate"))
            return InstListError::badDate;
        else if (!form.purchaseDate.trimmed().isEmpty()) bought = form.purchaseDate;
        a["name"] = form.name.toStdString();
        a["category"] = form.category.toStdString();
        a["cost"] = *cost;
        a["usefulLifeYears"] = life;
        a["purchaseDate"] = bought.toStdString();
        return std::nullopt;
    };
    if (row) co_return co_await changeRow(in.state, keys::assets, std::move(*row), fill, false);
    Json fresh = Json::object();
    // Filled before being appended, so a refused form leaves the list as it was.
    if (const std::optional<InstListError> refused = fill(fresh)) co_return fail(*refused);
    TrackedRows& rows = in.state.assets().rows;
    rows.push_back(fresh);
    const RowRef added{rows.size() - 1, fresh};
    const Result<void, InstListError> saved = co_await saveList(in.state, keys::assets);
    if (!saved) co_return fail(saved.error());
    co_return added;
}

QCoro::Task<Result<void, InstListError>> deleteAsset(InstLists in, RowRef row) {
    TrackedRows& rows = in.state.assets().rows;
    // The index is found afresh, since the list may have changed after the row was shown.
    const std::optional<std::size_t> at = locateRow(rows, row);
    if (!at) co_return fail(InstListError::changed);
    rows.erase(*at);
    co_return co_await saveList(in.state, keys::assets);
}

}  // namespace kavlo::institution
