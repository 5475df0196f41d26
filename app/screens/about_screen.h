#pragma once
// The app's logo, name and version, the developer credit and three ways to reach the maker's
// support (WhatsApp, e-mail, web site). A link that no way of opening takes shows "Could not
// open link" with a Copy action that puts the whole address on the clipboard.

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>

class AppConfig;
class AppState;
class Clipboard;
class QLabel;
class UrlLauncher;

// The maker's contact settings: "support/developer", "support/phone", "support/whatsapp_url",
// "support/email", "support/site_host" and "support/site_url" of kavlo.ini (or their
// environment variables). A contact the settings leave out stays empty and its row is not shown:
// a made-up number or address would reach a stranger. Only the developer's name has a default.
struct SupportContacts {
    QString developer;
    QString phone;        // as shown
    QString whatsappUrl;  // the click-to-chat link of that number
    QString email;
    QString siteHost;
    QString siteUrl;

    static SupportContacts fromConfig(const AppConfig& config);
    // Whether the WhatsApp, e-mail and website rows can be shown (each needs what it shows and
    // what it opens).
    bool hasWhatsapp() const { return !phone.isEmpty() && !whatsappUrl.isEmpty(); }
    bool hasEmail() const { return !email.isEmpty(); }
    bool hasSite() const { return !siteHost.isEmpty() && !siteUrl.isEmpty(); }
};

class AboutScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr auto versionText = "v1.1.10 (4120)";
    // How many ways of opening a link are tried before giving up (in an external application, the
    // platform's default way, an external application that is not a browser; the desktop's launcher
    // serves all three).
    static constexpr int openAttempts = 3;

    AboutScreen(AppState& state, UrlLauncher& launcher, Clipboard& clipboard, SupportContacts contacts,
                QWidget* parent = nullptr);

    // "title", "app_name", "version", "developer", "support", "whatsapp", "email", "website";
    // Arabic for any other language.
    static QString text(const QString& language, const QString& key);

    // Opens `address`; true when a way reported success, else shows the failure message.
    QCoro::Task<bool> openUrl(QString address);

    const SupportContacts& contacts() const { return contacts_; }
    // The tappable rows: "whatsapp", "email", "website".
    QWidget* linkRow(const QString& which) const;
    // The address a row opens.
    QString linkAddress(const QString& which) const;

private:
    QString t(const char* key) const;
    QWidget* topBar();
    QWidget* scrolledPage(QWidget* column);
    QWidget* infoCard();
    QWidget* linksCard();

    AppState& state_;
    UrlLauncher& launcher_;
    Clipboard& clipboard_;
    SupportContacts contacts_;
    QString language_;
};
