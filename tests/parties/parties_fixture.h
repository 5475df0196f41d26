#pragma once
// The shop's books of one test: lists stored as another device would have stored them, read back
// after each write, and the books the use cases write through.

#include "../services/store_fixture.h"
#include "books/books.h"
#include "books/doc_numbering.h"
#include "books/storage_keys.h"
#include "payments/core/payment_boxes.h"

#include <string>
#include <vector>

namespace kavlo_test {

class PartiesTest : public StoreTest {
protected:
    void store(kavlo::books::StorageKey key, const std::string& text) { db().setString(key.name(), text); }
    std::vector<Json> stored(kavlo::books::StorageKey key) {
        return rowsOf(db().getString(key.name()).value_or(std::string("[]")));
    }
    std::string storedText(kavlo::books::StorageKey key) { return db().getString(key.name()).value_or(std::string("-")); }
    const std::vector<Json>& current(kavlo::books::StorageKey key) { return books.list(key).list().rows.view(); }

    static kavlo::payments::BoxBalances boxes(std::initializer_list<std::pair<const char*, double>> values) {
        kavlo::payments::BoxBalances b;
        for (const auto& [key, value] : values) b[QString::fromLatin1(key)] = value;
        return b;
    }

    DocNumbering numbering{context.store};
    kavlo::books::Books books{context.store, &numbering};
};

}  // namespace kavlo_test
