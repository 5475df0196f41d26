#pragma once
// Watches the lists of a long run (an import, its undo) from their load to its write.

#include "books/books.h"
#include "books/storage_keys.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

namespace kavlo::import {

// Watches the lists of a run from their load to its write: a write to one of them in between (a
// sale saved, a pull) makes the run's view old, and the run starts again on the lists as they are.
class ListWatch {
public:
    ListWatch(books::Books& books, const std::vector<books::StorageKey>& watched) {
        flag_ = std::make_shared<bool>(false);
        QStringList names;
        for (const books::StorageKey& key : watched) names << key.name();
        connection_ = QObject::connect(&books, &books::Books::changed, [flag = flag_, names](const QStringList& changed) {
            for (const QString& key : changed)
                if (names.contains(key)) *flag = true;
        });
    }
    ~ListWatch() { QObject::disconnect(connection_); }
    ListWatch(const ListWatch&) = delete;
    ListWatch& operator=(const ListWatch&) = delete;

    bool changed() const { return *flag_; }

private:
    std::shared_ptr<bool> flag_;
    QMetaObject::Connection connection_;
};

}  // namespace kavlo::import
