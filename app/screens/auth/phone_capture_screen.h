#pragma once
// Asks the account's phone after a sign-in when the account service knows none: the number is
// confirmed by a 6-digit one-time code (only +222 numbers can be confirmed here) and then sent to
// the account service. "Later" is remembered. Closes with the confirmed phone, or with nothing
// after "later".

#include <QCoro/QCoroTask>
#include "ui/kavlo_tokens.h"

#include <QWidget>

#include <optional>

struct AppContext;
class KavloButton;
class KavloCodeEntry;
class KavloCountdown;
class KavloField;
class QLabel;

class PhoneCaptureScreen : public QWidget {
    Q_OBJECT
public:
    static QString text(const QString& language, const char* key);

    PhoneCaptureScreen(AppContext& context, QString language, QString deviceId, QString userHandle,
                       QWidget* parent = nullptr);

    QCoro::Task<> send(QString channel = QStringLiteral("sms"));
    QCoro::Task<> verify();
    QCoro::Task<> later();
    void changeNumber();
    // One second of the countdown (the timer calls it).
    void tick();

    bool busy() const { return busy_; }
    std::optional<QString> sentPhone() const { return sentPhone_; }
    int secondsLeft() const;
    QString errorText() const { return error_; }
    KavloField* codeField() const { return countryCode_; }
    KavloField* numberField() const { return number_; }
    KavloField* otpField() const;
    KavloButton* resendButton() const { return resend_; }
    KavloButton* whatsappButton() const { return whatsapp_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    QString t(const char* key) const { return text(language_, key); }
    QWidget* numberCard(QWidget* column);
    QWidget* otpCard(QWidget* column);
    static KavloButton* softButton(const QString& label, const QString& name, KavloTone tone, QWidget* parent);
    void setError(const QString& error);
    void setBusy(bool busy);
    void refresh();
    void close(const QVariant& result);

    AppContext& context_;
    QString language_;
    QString deviceId_;
    QString userHandle_;
    bool busy_ = false;
    // The step the keyboard was last put in (none before the screen was first shown).
    std::optional<bool> focusedCodeStage_;
    QString error_;
    std::optional<QString> sentPhone_;
    KavloCountdown* countdown_;

    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QWidget* numberCard_ = nullptr;
    QWidget* otpCard_ = nullptr;
    KavloField* countryCode_ = nullptr;
    KavloField* number_ = nullptr;
    KavloCodeEntry* code_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    KavloButton* sendButton_ = nullptr;
    KavloButton* verifyButton_ = nullptr;
    KavloButton* resend_ = nullptr;
    KavloButton* whatsapp_ = nullptr;
    KavloButton* change_ = nullptr;
    KavloButton* later_ = nullptr;
};
