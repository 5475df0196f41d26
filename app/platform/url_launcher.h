#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QUrl>

#include <functional>

// Opens links (web, tel:, WhatsApp) with the system's handlers.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    virtual bool canLaunch(const QUrl& url) const = 0;
    virtual QCoro::Task<bool> launch(QUrl url) = 0;
};

class QtUrlLauncher final : public UrlLauncher {
public:
    bool canLaunch(const QUrl& url) const override;
    QCoro::Task<bool> launch(QUrl url) override;
};
