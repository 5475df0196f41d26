#pragma once
// The stored notifications of one module ("merchant" or "institution") together with the general
// ones (server messages), newest first, at most 200. Opening the screen marks them read and sets
// the bell's count from the database; the rows keep the read state they had when it opened, so an
// alert is highlighted on the first opening after it was stored. "Clear all" deletes the module's
// and the general rows after a confirmation. Nothing is refreshed while the screen stays open.
//
// The rows are a list model painted as tiles (at most 720 wide, centred), never one widget per row.

#include "utils/json_util.h"
#include "utils/time_text.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QStyledItemDelegate>
#include <QWidget>

#include <vector>

class AppState;
class Clock;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

// One tile per stored row; the texts are fixed when the rows are set.
class NotificationRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { titleRole = Qt::UserRole + 1, bodyRole, readRole, timeAgoRole, idRole };

    struct Row {
        qint64 id = 0;
        QString title;
        QString body;
        bool read = false;
        QString timeAgo;
    };

    using QAbstractListModel::QAbstractListModel;
    void setRows(std::vector<Row> rows);
    const std::vector<Row>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<Row> rows_;
};

// Paints a row as a tile: unread on light mint with a teal bell and a bold title, read on the
// plain surface with a grey bell; the body under the title, the time at the tile's end.
class NotificationTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit NotificationTileDelegate(QListView* view);

    static constexpr int kMaxWidth = 720;
    static constexpr int kGap = 10;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The tile's box inside a row box of the view (centred, at most 720 wide).
    static QRect tileRect(const QRect& rowBox);

private:
    QListView* view_;
};

class LocalStore;
class NotificationUnreadCount;

class NotificationsScreen : public QWidget {
    Q_OBJECT
public:
    // `category` is "merchant" or "institution".
    // The rows are those of `store`'s main database; reading them sets `unread`.
    NotificationsScreen(AppState& state, const Clock& clock, LocalStore& store, NotificationUnreadCount& unread,
                        QString category, QWidget* parent = nullptr);

    // The screen's texts ("title", "empty", "emptyDesc", "clearAll", "confirmClear", "yes",
    // "cancel", "justNow", "minutesAgo", "hoursAgo", "daysAgo"); Arabic for any other language.
    static QString text(const QString& language, const QString& key);
    // "Just now", "5 min ago", "3 h ago", "2 d ago" (English); empty when the time does not parse.
    static QString timeAgo(const QString& language, const QString& createdAt, timetext::Instant now);

    QString category() const { return category_; }
    bool loading() const { return loading_; }
    // The rows shown, as read when the screen opened.
    const std::vector<Json>& rows() const { return rows_; }
    NotificationRowsModel* model() const { return model_; }
    QListView* list() const { return list_; }
    QPushButton* clearButton() const { return clear_; }
    QWidget* emptyState() const { return empty_; }
    bool showsEmptyState() const;
    QString titleText() const;

    // Asks for confirmation, then deletes the module's and the general rows.
    QCoro::Task<> clearAll();

private:
    LocalStore& store_;
    NotificationUnreadCount& unread_;
    void load();
    void showRows();

    AppState& state_;
    const Clock& clock_;
    QString category_;
    QString language_;
    bool loading_ = true;
    std::vector<Json> rows_;

    QLabel* title_ = nullptr;
    QPushButton* clear_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* empty_ = nullptr;
    QListView* list_ = nullptr;
    NotificationRowsModel* model_ = nullptr;
};
