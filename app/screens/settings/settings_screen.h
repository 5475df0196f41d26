#pragma once
// The settings of the signed-in workspace and of this device, shown in the side panel: a header
// card (profile photo, account handle, e-mail) and up to five section tiles, each opening a
// section dialog (General, Security, Store & billing, Team & management, About & logout). What
// each role sees follows `settings::visibleItems`.
//
// The module roots of the shop and the institution open it with their section through
// `SettingsScreen::open`. Screens that other parts of the program own and that are not built yet
// (seller management, invoice settings, the import wizard, a camera) come in through
// `SettingsHooks`; without a hook their tile opens a page that only names itself.

#include "screens/settings/settings_visibility.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

struct AppContext;
class AppState;
class LocalAuth;
class QLabel;
class QVBoxLayout;

namespace settings {
class AvatarView;
class SectionDialog;
}  // namespace settings

struct SettingsHooks {
    std::function<QWidget*()> userManagement;   // the staff accounts screen
    std::function<QWidget*()> invoiceSettings;  // the institution's invoice settings
    std::function<QWidget*(bool institutionMode)> importWizard;  // none, or null back: the placeholder
    // The system camera: a picked image's path, or nothing. None: "Take Photo" is not offered.
    std::function<QCoro::Task<std::optional<QString>>()> takePhoto;
};

class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    SettingsScreen(AppContext& context, LocalAuth& localAuth, std::optional<QString> section = std::nullopt,
                   SettingsHooks hooks = {}, QWidget* parent = nullptr);
    ~SettingsScreen() override;

    // Opens the screen in the kit's side panel over the window of `from`; completes when the
    // panel closes.
    static QCoro::Task<> open(QWidget* from, AppContext& context, LocalAuth& localAuth,
                              std::optional<QString> section = std::nullopt, SettingsHooks hooks = {});

    AppContext& context() const { return context_; }
    AppState& state() const;
    QString language() const;
    std::optional<QString> section() const { return section_; }
    settings::Access access() const;

    // ---- What the screen shows (tests read it) -------------------------------------------------
    QWidget* sectionTile(settings::Section section) const;
    QString handleText() const;
    QString emailText() const;
    settings::AvatarView* avatar() const { return avatar_; }
    settings::SectionDialog* openDialog() const { return dialog_; }
    bool inventoryPasswordOn() const { return invPwdEnabled_; }
    bool deletionPending() const { return deletionPending_; }
    std::optional<QDateTime> deletionScheduledFor() const { return deletionScheduledFor_; }

    // ---- Flows (the tiles run them; public for the tests, which drive the dialogs) ----------
    QCoro::Task<> openSection(settings::Section section);
    void copyHandle();
    QCoro::Task<> pickLanguage(QWidget* anchor);
    QCoro::Task<> pickCurrency(QWidget* anchor);
    QCoro::Task<> showPhotoSheet();
    QCoro::Task<> pickPhoto(QString source);
    // Security.
    QCoro::Task<> toggleLock(bool on);
    QCoro::Task<> togglePinAtStart(bool on);
    QCoro::Task<> changeOwnerPin();
    void setAutoLock(int minutes);
    QCoro::Task<> toggleInventoryPassword(bool on);
    QCoro::Task<bool> showSetPasswordDialog();
    QCoro::Task<bool> showVerifyPasswordDialog();
    QCoro::Task<> showChangePasswordDialog();
    QCoro::Task<> showChangePhoneDialog();
    // About & logout. The logout runs to its end even when this screen closes meanwhile.
    QCoro::Task<> logout();
    QCoro::Task<> loadDeletionStatus();
    QCoro::Task<> deleteAccountFlow();
    QCoro::Task<> cancelDeletionFlow();
    // Team & management, Store & billing.
    QCoro::Task<> exportBackup();
    void openMyDevices();
    void openAbout();

    // The section items (for the open dialog).
    QList<QWidget*> buildItems(settings::Section section);

signals:
    // Every snack message the screen shows (text, failure).
    void messageShown(const QString& text, bool failure);

protected:
    // The page colour is painted, not kept in the palette, so it is the active theme's.
    void paintEvent(QPaintEvent*) override;

private:
    void rebuild();
    void rebuildDialog();
    void showMessage(const QString& text, bool failure, int durationMs = 4000);
    QString t(const char* key) const;

    QList<QWidget*> generalItems();
    QList<QWidget*> securityItems();
    QList<QWidget*> storeItems();
    QList<QWidget*> adminItems();
    QList<QWidget*> aboutItems();
    void openPopup(QWidget* page);
    QWidget* placeholderFor(const QString& title);
    QCoro::Task<> openPopupAsync(QWidget* page);

    AppContext& context_;
    LocalAuth& localAuth_;
    std::optional<QString> section_;
    SettingsHooks hooks_;

    bool invPwdEnabled_ = false;
    bool deletionPending_ = false;
    std::optional<QDateTime> deletionScheduledFor_;

    QLabel* title_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    QWidget* body_ = nullptr;
    settings::AvatarView* avatar_ = nullptr;
    QLabel* handle_ = nullptr;
    QLabel* email_ = nullptr;
    QPointer<settings::SectionDialog> dialog_;
};

namespace settings {

// The section dialog: a header with the title and a close button, a divider and a scrolling
// column of the section's items, rebuilt on every change of the app state and when a flow ends.
class SectionDialog : public QWidget {
    Q_OBJECT
public:
    SectionDialog(SettingsScreen& screen, Section section, QWidget* parent = nullptr);

    Section section() const { return section_; }
    QString titleText() const;
    // The item widgets shown now, by item name (settings::itemName).
    QWidget* item(Item item) const;
    QStringList itemNames() const;
    void rebuild();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SettingsScreen& screen_;
    Section section_;
    QLabel* title_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* content_ = nullptr;
};

// The title of a section tile in a language.
QString sectionTitle(Section section, const QString& language);
QString sectionSubtitle(Section section, const QString& language);

}  // namespace settings
