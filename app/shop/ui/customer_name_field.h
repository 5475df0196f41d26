#pragma once
// The one field where a person's name is typed (sales, quotes, debt-book entries). As the user
// types it suggests up to 8 people of the caller's list whose name or phone contains the text;
// picking one fills the name (and the caller's phone field) and tells the caller; as soon as the
// name no longer equals the picked one, the caller is told that nobody is picked.

#include "utils/json_util.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class KavloField;
class QLineEdit;
class QListWidget;

namespace kavlo::shop {

class CustomerNameField : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QLineEdit* phone = nullptr;                  // the caller's phone field, or none
        const std::vector<Json>* customers = nullptr;  // the people to suggest from (the caller's)
        QString lang;
        std::optional<QString> label;                // none: "customer_name_label"
        // A picked record, and null once the pick is lost.
        std::function<void(const Json*)> onSelected;
        bool dense = false;
    };

    explicit CustomerNameField(Inputs inputs, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QLineEdit* lineEdit() const;
    KavloField* field() const { return field_; }

    // The suggestions shown now, in order.
    const std::vector<const Json*>& suggestions() const { return suggestions_; }
    QListWidget* suggestionList() const { return list_; }
    // The text of a suggestion's second line: the phone and the balance, joined by "  •  ".
    QString detailOf(const Json& customer) const;
    void pick(int index);
    // The picked name, or none.
    const std::optional<QString>& pickedName() const { return picked_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onText(const QString& text);

    Inputs in_;
    KavloField* field_;
    QListWidget* list_;
    std::vector<const Json*> suggestions_;
    std::optional<QString> picked_;
    bool picking_ = false;
};

}  // namespace kavlo::shop
