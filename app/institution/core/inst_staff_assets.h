#pragma once
// The institution's fixed assets ("assets", numbered "AST") with straight-line depreciation: the
// figures of one asset, the add and edit form's save, and the removal. An asset's stored map, as
// the form writes a new one: "name", "category", "cost" (a double), "usefulLifeYears" (a whole
// number), "purchaseDate" (local ISO-8601); an edit overwrites only these on the stored map.

#include "institution/core/inst_staff_rows.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kavlo::institution {

// "furniture", "equipment", "vehicle", "electronics", "other", in the form's order.
const QStringList& assetCategories();

struct AssetValues {
    double accumulated = 0;  // depreciation so far, from 0 up to the cost
    double annual = 0;       // cost over the useful life; 0 for a life under one year
    double cost = 0;
    double current = 0;      // cost less the depreciation so far
};
// The cost ("cost", 0 when absent) written off evenly over "usefulLifeYears" (its whole part, 1
// when absent) of 365 days, counted in whole days from "purchaseDate" (now when absent or not a
// date; a purchase ahead of now depreciates nothing) to `now`. Nothing is rounded.
AssetValues assetValues(const Json& asset, const QDateTime& now);

struct AssetTotals {
    double current = 0;
    double accumulated = 0;
    double cost = 0;
};
AssetTotals assetTotals(const TrackedRows& assets, const QDateTime& now);

struct AssetForm {
    QString name;
    QString category;
    QString cost;           // typed; empty counts 0
    QString lifeYears;      // typed; a text that is not a whole number counts 1
    QString purchaseDate;   // ISO-8601 from the picker, or the stored text left untouched; "" for now
};

// The cost the form holds: empty is 0; anything else a finite number of 0 or more.
std::optional<double> formCost(const QString& text);

// Adds the asset (at the end) or overwrites the form's fields of the row the form was opened on.
// A blank name, a cost that is not a finite number of 0 or more, a category outside the five and a
// purchase date that does not read (other than the stored text left untouched) are refused.
QCoro::Task<Result<RowRef, InstListError>> saveAsset(InstLists in, std::optional<RowRef> row, AssetForm form);
// Removes the asset the screen showed.
QCoro::Task<Result<void, InstListError>> deleteAsset(InstLists in, RowRef row);

}  // namespace kavlo::institution
