#include "platform/url_launcher.h"

#include <QDesktopServices>

bool QtUrlLauncher::canLaunch(const QUrl& url) const {
    // Qt gives no way to ask whether a handler exists; a well-formed URL with a scheme is offered.
    return url.isValid() && !url.scheme().isEmpty();
}

QCoro::Task<bool> QtUrlLauncher::launch(QUrl url) {
    if (!canLaunch(url)) co_return false;
    co_return QDesktopServices::openUrl(url);
}
