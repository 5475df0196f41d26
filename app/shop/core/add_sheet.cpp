#include "shop/core/add_sheet.h"

#include "stock/core/invoice_lines.h"
#include "utils/typed_number.h"

#include <cmath>

namespace kavlo::shop {

using stock::ProductUnits;
using stock::SaleUnit;

AddSheet::Opening AddSheet::open(const Json& product, qint64 available, const std::vector<Json>& lines, bool wholesale,
                                 AddSheetWords words) {
    Opening opening;
    const QString name = json::textForm(product, "name");
    if (available <= 0) {
        opening.warning = StockWarning{name, 0};
        return opening;
    }
    AddSheet sheet;
    sheet.product_ = product;
    sheet.words_ = std::move(words);
    sheet.wholesale_ = wholesale;
    sheet.available_ = available;
    sheet.lineIndex_ = SaleLines::stockLineOf(lines, name);
    sheet.remaining_ = available - (sheet.lineIndex_ ? json::truncated(lines[*sheet.lineIndex_], "qty").value_or(0) : 0);
    if (sheet.remaining_ <= 0) {
        opening.warning = StockWarning{name, available};
        opening.clearSearch = true;
        return opening;
    }
    sheet.units_ = ProductUnits::units(product, sheet.words_.piece);
    SaleUnit selected = sheet.units_.front();
    if (sheet.lineIndex_) {
        sheet.lockedFactor_ = SaleLines::factorOf(lines[*sheet.lineIndex_]);
        for (const SaleUnit& unit : sheet.units_) {
            if (unit.factor == *sheet.lockedFactor_) {
                selected = unit;
                break;
            }
        }
    }
    sheet.select(selected);
    opening.sheet = std::move(sheet);
    return opening;
}

QString AddSheet::name() const { return json::textForm(product_, "name"); }

QString AddSheet::priceText() const { return QString::number(price_, 'f', 2); }

void AddSheet::select(const SaleUnit& unit) {
    selectedUnit_ = unit;
    options_ = optionsFor(product_, unit, words_);
    selectedOption_ = pickDefault(options_, wholesale_);
    price_ = options_[std::size_t(selectedOption_)].price;
    priceTyped_ = false;
}

void AddSheet::chooseUnit(std::size_t index) {
    if (!canChooseUnit() || index >= units_.size()) return;
    select(units_[index]);
}

void AddSheet::choosePrice(std::size_t index) {
    if (index >= options_.size()) return;
    selectedOption_ = int(index);
    price_ = options_[index].price;
    priceTyped_ = false;
}

void AddSheet::typePrice(const QString& text) {
    priceTyped_ = true;
    if (const std::optional<double> p = SaleLines::readPrice(text)) price_ = *p;
}

AddSheet::Added AddSheet::add(std::vector<Json>& lines, const QString& quantityText, const QString& priceText) const {
    const qint64 n = typed::parseWhole(quantityText.trimmed()).value_or(1);
    double price = options_[std::size_t(selectedOption_)].price;
    if (priceTyped_) {
        // A typed price is read as the price dialog reads one: a comma is a decimal point, and it
        // must be a finite number of 0 or more.
        const std::optional<double> typed = SaleLines::readPrice(priceText);
        if (!typed) return {Problem::priceInvalid, std::nullopt};
        price = *typed;
    }
    if (n < 1) return {Problem::quantityBelowOne, std::nullopt};
    if (n > remaining_ / selectedUnit_.factor) return {Problem::notEnoughStock, StockWarning{name(), available_}};
    // A price so large that the line's total is no finite number could not be stored.
    if (!std::isfinite(price * double(n + (lineIndex_ && *lineIndex_ < lines.size() ? ProductUnits::unitQtyOf(lines[*lineIndex_]) : 0)))) {
        return {Problem::priceInvalid, std::nullopt};
    }

    const SaleUnit stored = ProductUnits::stored(product_, selectedUnit_);
    if (lineIndex_ && *lineIndex_ < lines.size()) {
        Json copy = lines[*lineIndex_];
        const Json fields = ProductUnits::lineFields(stored, ProductUnits::unitQtyOf(copy) + n, price);
        for (auto it = fields.begin(); it != fields.end(); ++it) copy[it.key()] = it.value();
        lines[*lineIndex_] = std::move(copy);
        return {};
    }
    Json line = Json::object();
    line["name"] = name().toStdString();
    line["maxQty"] = available_;
    const Json fields = ProductUnits::lineFields(stored, n, price);
    for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
    lines.push_back(std::move(line));
    return {};
}

}  // namespace kavlo::shop
