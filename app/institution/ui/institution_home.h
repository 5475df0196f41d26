#pragma once
// The institution's home tab until the institution's own dashboard exists: the dashboard's top bar
// (the organisation's name and logo, today's date, the notification bell and the settings gear),
// the institution's figures, and a note that the rest of the dashboard is still to come. The top bar is what keeps the settings (and
// through them the logout, the language and the staff accounts) and the notifications in reach.

#include "screens/desktop/desktop_blocks.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <functional>

namespace kavlo::institution {

struct InstitutionHomeInputs {
    QString language = QStringLiteral("ar");
    QString name;      // the organisation's name ("" when none)
    QString logoPath;  // "" for none
    // The institution's figures under the top bar (none: no row).
    QList<DesktopKpi> figures;
    std::function<void()> onNotifications;
    std::function<void()> onSettings;
    // Keeps the bell on the unread count (set by the caller that owns the count).
    std::function<void(DesktopTopbar*)> bindUnread;
};

class InstitutionHomeInterim : public QWidget {
    Q_OBJECT
public:
    InstitutionHomeInterim(InstitutionHomeInputs inputs, const QDateTime& now, QWidget* parent = nullptr);

    DesktopTopbar* topbar() const { return topbar_; }
    // What the top bar was built with.
    const QString& name() const { return name_; }
    const QString& logoPath() const { return logoPath_; }
    // The figures under the top bar, replaced in place (none: no row); the top bar stays.
    void setFigures(const QList<DesktopKpi>& figures);

private:
    DesktopTopbar* topbar_;
    QString name_;
    QString logoPath_;
    class QVBoxLayout* column_ = nullptr;
    QWidget* figures_ = nullptr;
};

}  // namespace kavlo::institution
