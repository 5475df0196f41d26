/*
 * Builds the small HTML page that tells the user in the browser whether the sign-in worked, and
 * wraps it in a function that can be called later. Everything needed, styles included, is in the
 * one document.
 */
#include "screens/auth/sign_in_browser_page.h"

#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_tokens.h"

QByteArray signInBrowserPage(bool success, const QString& chosen) {
    const QString language = KavloLocalizations::languageOr(chosen, QStringLiteral("ar"));
    const bool rtl = language == QLatin1String("ar");
    const QString heading = KavloLocalizations::t(language, success ? "drive_page_signed_in" : "drive_page_failed");
    // The arg() call fills only the first literal; the translated texts are joined on afterwards,
    // so a "%1" in one of them is not taken for a placeholder. They are also HTML-escaped.
    const QString page =
        QStringLiteral("<!DOCTYPE html><html lang=\"%3\" dir=\"%4\"><head><meta charset=\"utf-8\"><title>Kavlo</title>"
                       "<style>body{font-family:sans-serif;color:%1;background:%2;margin:0;height:100vh;"
                       "display:flex;align-items:center;justify-content:center;text-align:center}"
                       "h2{margin:0 0 8px 0}</style></head><body><div><h2>")
            .arg(kavlo::css(kavlo::Token::onAccent), kavlo::css(kavlo::Token::accentDeep), language,
                 rtl ? QStringLiteral("rtl") : QStringLiteral("ltr")) +
        heading.toHtmlEscaped() + QStringLiteral("</h2><p>") +
        KavloLocalizations::t(language, "drive_page_close_note").toHtmlEscaped() +
        QStringLiteral("</p></div></body></html>");
    return page.toUtf8();
}

std::function<QByteArray(bool success)> signInBrowserPages(std::function<QString()> language) {
    // An unset `language` function is allowed and counts as an empty choice, which
    // signInBrowserPage passes through languageOr.
    return [language = std::move(language)](bool success) { return signInBrowserPage(success, language ? language() : QString()); };
}
