#pragma once
// The devices the sync server knows as linked to the workspace, with their platform and last
// activity, the owner's unlink action (this device included), and the account id to copy when
// another device joins. The list is read from the server at each opening, refresh and unlink;
// nothing is kept on the device.
//
// Unlinking is offered to the owner only: a staff member's grant cannot remove a device, and the
// sync server refuses it too.

#include "utils/json_util.h"
#include "utils/time_text.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <vector>

struct AppContext;
class AppState;
class QLabel;
class QStackedWidget;
class QBoxLayout;

class LinkedDevicesScreen : public QWidget {
    Q_OBJECT
public:
    explicit LinkedDevicesScreen(AppContext& context, QWidget* parent = nullptr);

    // The screen's texts ("title", "refresh", "empty" ...); Arabic for a missing language.
    static QString text(const QString& language, const QString& key);
    // "Now", "5m ago", "3h ago", "2d ago", "5/3/2025" (from 7 days on), "Not activated yet" for
    // a missing or unreadable time; Arabic and French forms for "ar" and "fr".
    static QString formatDate(const QString& language, const std::optional<QString>& lastSeen, timetext::Instant now);
    static QString platformLabel(const QString& language, const QString& platform);
    static QString platformIcon(const QString& platform);
    static QRgb platformColor(const QString& platform);

    QCoro::Task<> load();
    // Asks, then unlinks `deviceId` (owner only).
    QCoro::Task<> confirmRemove(QString deviceId, bool thisDevice);
    void copyAccountId();

    bool loading() const { return loading_; }
    const std::vector<Json>& devices() const { return devices_; }
    bool canUnlink() const;
    // The device cards shown now (object name "deviceCard"), in order.
    QList<QWidget*> deviceCards() const;
    QWidget* emptyState() const { return empty_; }
    QWidget* shareCard() const { return share_; }

signals:
    void messageShown(const QString& text, bool failure);

private:
    QString t(const char* key) const;
    void showList();
    QWidget* deviceCard(const Json& device);
    void showMessage(const QString& text, bool failure, int durationMs);

    AppContext& context_;
    AppState& state_;
    bool loading_ = true;
    int request_ = 0;
    std::vector<Json> devices_;

    QStackedWidget* body_ = nullptr;
    QWidget* list_ = nullptr;
    QBoxLayout* cards_ = nullptr;
    QWidget* share_ = nullptr;
    QWidget* empty_ = nullptr;
};
