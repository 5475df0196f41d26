#pragma once
// Proves with a one-time code that the user holds a phone, then sets a new inventory password
// (recovery) or stores a new recovery phone (change of phone). Closes with true after a saved
// password or phone; leaving it gives no result. The recovery phone is stored only once its code
// was verified, and a save that fails is reported and keeps the page open.

#include "account/otp_service.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_tokens.h"

#include <QCoro/QCoroTask>
#include <QVector>
#include <QWidget>

#include <optional>

struct AppContext;
class ErrorView;
class KavloButton;
class KavloSpinner;
class KavloCodeEntry;
class KavloCountdown;
class KavloField;
class QLabel;
class QLineEdit;
class QStackedWidget;

class InventoryOtpScreen : public QWidget {
    Q_OBJECT
public:
    struct Country {
        QString code;
        QString iso;
        QString name(const QString& language) const;  // "country_<digits>": Arabic in every language
    };
    static const QVector<Country>& countries();

    InventoryOtpScreen(AppContext& context, OtpFlowType flow, std::optional<QString> phone,
                       std::optional<QString> countryCode, QString userHandle, QWidget* parent = nullptr);

    // The recovery flow opened with what the store holds (its country code, "+222" when none).
    static QCoro::Task<InventoryOtpScreen*> forRecovery(AppContext& context, QString userHandle);

    int step() const { return step_; }
    QString selectedCode() const { return selectedCode_; }
    int wrongAttempts() const { return wrongAttempts_; }
    int secondsLeft() const;
    KavloField* phoneField() const { return phone_; }
    QVector<QLineEdit*> digitBoxes() const;
    KavloField* newPasswordField() const { return newPassword_; }
    KavloField* confirmField() const { return confirm_; }
    KavloButton* sendButton() const { return sendButton_; }

    void setSelectedCode(const QString& code);
    QCoro::Task<> sendFirst();
    QCoro::Task<> verifyCode();
    QCoro::Task<> resend(QString channel);
    QCoro::Task<> savePassword();
    QCoro::Task<> pickCountry();
    void tick();

signals:
    // Each short message the page shows (text, failure).
    void messageShown(const QString& text, bool failure);
    void supportShown(const QString& text);

private:
    QString t(const char* key) const;
    QString fullNumber() const;
    void showMessage(const QString& text, bool failure);
    void goTo(int step);
    void refresh();
    QWidget* phoneStep(const std::optional<QString>& phone, bool recover);
    QWidget* codeStep();
    QWidget* passwordStep();
    QWidget* savingStep();
    static QWidget* stepIcon(kavlo::Icon icon, kavlo::Token color, QWidget* step);
    static KavloButton* textButton(const QString& label, const QString& name, KavloTone tone, QWidget* step);
    QCoro::Task<> showSupport();
    QCoro::Task<> storeNewPhone();
    void close(bool saved);

    AppContext& context_;
    OtpFlowType flow_;
    QString userHandle_;
    int step_ = 0;
    QString selectedCode_;
    bool sending_ = false;
    bool verifying_ = false;
    int wrongAttempts_ = 0;
    KavloCountdown* countdown_;
    QString verifiedPhone_;
    QString verifiedCode_;

    QStackedWidget* steps_ = nullptr;
    KavloButton* codeButton_ = nullptr;
    KavloField* phone_ = nullptr;
    QLabel* willSend_ = nullptr;
    KavloButton* sendButton_ = nullptr;
    QLabel* otpHint_ = nullptr;
    KavloCodeEntry* code_ = nullptr;
    KavloButton* verifyButton_ = nullptr;
    QLabel* resendAfter_ = nullptr;
    KavloButton* resendButton_ = nullptr;
    KavloButton* whatsappButton_ = nullptr;
    KavloField* newPassword_ = nullptr;
    KavloField* confirm_ = nullptr;
    KavloButton* saveButton_ = nullptr;
    QWidget* passwordStep_ = nullptr;
    QWidget* savingStep_ = nullptr;
    KavloSpinner* storing_ = nullptr;
    ErrorView* storeFailed_ = nullptr;
};
