/*
 * Runs the desktop Google sign-in inside one process. The service launches a consent address, the
 * launcher double passes it to a handler chosen by the test, and the scripted browser either
 * follows the server's consent page or goes straight to the program's loopback listener. Tests
 * then compare the listener's answer, the launched addresses, the server's request count and the
 * credentials in secure storage. The handler must be set before a sign-in that needs the browser,
 * or nobody answers the launch. Separate tests without the fixture check the PKCE strings, the
 * consent address and the page wording.
 */
#include "account_fixture.h"

#include "platform/doubles/fake_clock.h"
#include "screens/auth/sign_in_browser_page.h"
#include "net/drive_sync_service.h"
#include "utils/clock.h"

#include <QSet>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>

using kavlo_test::await;
using kavlo_test::awaitDone;

namespace {

class DriveSyncServiceTest : public kavlo_test::AccountTest {
protected:
    void SetUp() override {
        // The base comes first: it points the settings at the in-process server, and the service
        // is built from those settings.
        AccountTest::SetUp();
        drive = std::make_unique<DriveSyncService>(context.config, secureStorage(), urlLauncher());
        // The listener's pages are in Arabic here, which is why the tests look for Arabic
        // sentences in what the browser received.
        drive->setBrowserPage(signInBrowserPages([] { return QStringLiteral("ar"); }));
    }
    void TearDown() override {
        // The service goes before the base shuts down the account client, the reverse of the order
        // in SetUp.
        drive.reset();
        AccountTest::TearDown();
    }
    void browserApproves() {
        urlLauncher().handler = [this](const QUrl& url) { browser.open(url); };
    }
    // The browser lands on the program's listener with `query` instead of following the page.
    void browserLandsWith(const std::function<QString(const QUrlQuery& consent)>& query, const QString& path = "/") {
        // "query" and "path" are captured by copy, because the handler runs during a later
        // sign-in, long after this function has returned.
        urlLauncher().handler = [this, query, path](const QUrl& url) {
            const QUrlQuery consent(url);
            QUrl target(consent.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded) + path);
            target.setQuery(query(consent));
            browser.fetch(target);
        };
    }
    std::optional<GoogleIdentity> signIn() {
        // Zero means "no answer yet". Without the reset, the 200 of an earlier sign-in would end
        // waitForBrowser before the new page had been read.
        browser.loopbackStatus = 0;
        auto result = await(drive->desktopSignInForLogin());
        waitForBrowser();
        // Two layers are folded into one: the outer is empty when the waiting time ran out, the
        // inner when the sign-in ended without an identity. Tests that must tell them apart await
        // the service directly.
        return result ? *result : std::nullopt;
    }
    // The sign-in may end before the browser has read the listener's page.
    void waitForBrowser() {
        // Without any launch there is no page to wait for. The list also keeps the addresses of
        // earlier sign-ins, so this shortcut only works until the first launch of a test.
        kavlo_test::waitUntil([&] { return browser.loopbackStatus != 0 || urlLauncher().launched.isEmpty(); });
    }
    std::optional<Json> storedCreds() {
        // Looks into the storage double directly and not through the service, so an absent key
        // shows that nothing was kept, whatever the service remembers.
        const auto& values = secureStorage().values();
        if (!values.contains(QStringLiteral("drive_desktop_creds"))) return std::nullopt;
        return json::parse(values.value(QStringLiteral("drive_desktop_creds")));
    }

    std::unique_ptr<DriveSyncService> drive;
    kavlo_test::FollowingBrowser browser;
    const QString demoEmail = standin::GoogleOptions().demoEmail;
};

TEST(GooglePkce, VerifierStateAndChallenge) {
    const QString alphabet = QString::fromLatin1(DriveSyncService::pkceAlphabet);
    EXPECT_EQ(alphabet.size(), 66);
    QSet<QChar> seen;
    for (int i = 0; i < 20; ++i) {
        const QString verifier = DriveSyncService::randString(64);
        // PKCE allows a verifier of 43 to 128 characters, and 64 lies well inside.
        ASSERT_EQ(verifier.size(), 64);
        for (QChar c : verifier) {
            ASSERT_TRUE(alphabet.contains(c)) << verifier.toStdString();
            seen.insert(c);
        }
        EXPECT_EQ(DriveSyncService::randString(24).size(), 24);
        const QString challenge = DriveSyncService::codeChallenge(verifier);
        // SHA-256 gives 32 bytes, which base64 turns into 44 characters with one "=" at the end;
        // without it 43 remain. The next check rules out the characters that base64url replaces.
        EXPECT_EQ(challenge.size(), 43);
        EXPECT_FALSE(challenge.contains(u'=') || challenge.contains(u'+') || challenge.contains(u'/'));
    }
    EXPECT_GT(seen.size(), 50);  // 1280 draws cover nearly the whole alphabet
    EXPECT_NE(DriveSyncService::randString(64), DriveSyncService::randString(64));
    // base64url(SHA-256(verifier)) without "=", computed independently.
    EXPECT_EQ(DriveSyncService::codeChallenge(
                  QStringLiteral("M25iVXpKU3puUjFaYWg3T1NDTDQ3dW5BS0tfX3RjRDFjWmxXeF9QZEJNV2NMU3g~")),
              "o1g6gqmUpZBLP2KhG20MMs-KJZRrxcaSwE4u-vLWUHg");
}

TEST(GooglePkce, ConsentAddressParametersInOrder) {
    const QUrl url = DriveSyncService::consentUrl(QStringLiteral("https://accounts.example/o/oauth2/v2/auth"),
                                                  QStringLiteral("client 1"), QStringLiteral("http://127.0.0.1:5555"),
                                                  QStringLiteral("st~ate"), QStringLiteral("chal-lenge_"));
    EXPECT_EQ(url.toString(QUrl::RemoveQuery), "https://accounts.example/o/oauth2/v2/auth");
    QStringList keys;
    // queryItems keeps the order of the address, so comparing the names as a list checks their
    // order as well as their presence.
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto& [k, v] : items) keys << k;
    EXPECT_EQ(keys, (QStringList{"client_id", "redirect_uri", "response_type", "scope", "access_type", "prompt", "state",
                                 "code_challenge", "code_challenge_method"}));
    const QUrlQuery q(url);
    EXPECT_EQ(q.queryItemValue("client_id", QUrl::FullyDecoded), "client 1");
    EXPECT_EQ(q.queryItemValue("redirect_uri", QUrl::FullyDecoded), "http://127.0.0.1:5555");
    EXPECT_EQ(q.queryItemValue("response_type"), "code");
    EXPECT_EQ(q.queryItemValue("scope", QUrl::FullyDecoded),
              "openid email https://www.googleapis.com/auth/drive.appdata");
    EXPECT_EQ(q.queryItemValue("access_type"), "offline");
    EXPECT_EQ(q.queryItemValue("prompt", QUrl::FullyDecoded), "consent select_account");
    EXPECT_EQ(q.queryItemValue("state", QUrl::FullyDecoded), "st~ate");
    EXPECT_EQ(q.queryItemValue("code_challenge"), "chal-lenge_");
    EXPECT_EQ(q.queryItemValue("code_challenge_method"), "S256");
    // The reads above decode the values and would accept a raw address too. Here the encoded form
    // itself is checked, with ":" as %3A and "/" as %2F.
    EXPECT_TRUE(url.toString(QUrl::FullyEncoded).contains(QStringLiteral("redirect_uri=http%3A%2F%2F127.0.0.1%3A5555")));
}

TEST(GooglePkce, LoopbackPagesSpeakTheChosenLanguage) {
    struct Case {
        const char* language;
        const char* direction;
        const char* signedIn;
        const char* failed;
        const char* note;
    };
    // "de" is not among the languages with wording of their own, and its row expects the Arabic
    // text and direction: that is the fallback.
    const Case cases[] = {
        {"ar", "rtl", "تم تسجيل الدخول بنجاح ✅", "تعذّر تسجيل الدخول ❌", "يمكنك إغلاق هذه النافذة والعودة إلى التطبيق."},
        {"fr", "ltr", "Connexion réussie ✅", "Échec de la connexion ❌", "Vous pouvez fermer cette fenêtre et revenir à l'application."},
        {"en", "ltr", "Signed in successfully ✅", "Sign-in failed ❌", "You can close this window and return to the app."},
        {"de", "rtl", "تم تسجيل الدخول بنجاح ✅", "تعذّر تسجيل الدخول ❌", "يمكنك إغلاق هذه النافذة والعودة إلى التطبيق."},
    };
    for (const Case& c : cases) {
        // Capturing "c" by reference is fine because "pages" does not outlive this turn of the
        // loop.
        std::function<QByteArray(bool)> pages = signInBrowserPages([&c] { return QString::fromLatin1(c.language); });
        const QString ok = QString::fromUtf8(pages(true));
        const QString failed = QString::fromUtf8(pages(false));
        EXPECT_TRUE(ok.contains(QStringLiteral("<h2>") + QString::fromUtf8(c.signedIn) + QStringLiteral("</h2>"))) << c.language;
        EXPECT_TRUE(failed.contains(QStringLiteral("<h2>") + QString::fromUtf8(c.failed) + QStringLiteral("</h2>"))) << c.language;
        for (const QString& page : {ok, failed}) {
            EXPECT_TRUE(page.contains(QStringLiteral("dir=\"") + QString::fromLatin1(c.direction) + QLatin1Char('"'))) << c.language;
            EXPECT_TRUE(page.contains(QStringLiteral("<title>Kavlo</title>")));
            EXPECT_TRUE(page.contains(QStringLiteral("#00695C"), Qt::CaseInsensitive));
            EXPECT_TRUE(page.contains(QString::fromUtf8(c.note))) << c.language << " " << page.toStdString();
        }
    }
}

TEST_F(DriveSyncServiceTest, FullSignInThroughTheStandinThenLinkWithTheAccountService) {
    browserApproves();
    const auto identity = signIn();
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->email, demoEmail);
    ASSERT_TRUE(identity->idToken && !identity->idToken->isEmpty());
    // The wording depends on the page set in SetUp; signIn has already waited until the browser
    // read it.
    EXPECT_TRUE(browser.loopbackPage.contains("تم تسجيل الدخول بنجاح"));
    EXPECT_EQ(browser.loopbackStatus, 200);
    EXPECT_FALSE(drive->consentRunning());

    ASSERT_EQ(urlLauncher().launched.size(), 1);
    const QUrlQuery consent(urlLauncher().launched.first());
    EXPECT_TRUE(urlLauncher().launched.first().toString().startsWith(standin.baseUrl() + QStringLiteral("/google/auth?client_id=")));
    EXPECT_TRUE(QUrl(consent.queryItemValue("redirect_uri", QUrl::FullyDecoded)).toString().startsWith("http://127.0.0.1:"));
    // The state is as long as the strings randString(24) makes, and it is sent back by the browser
    // for comparison.
    EXPECT_EQ(consent.queryItemValue("state").size(), 24);

    const auto creds = storedCreds();
    ASSERT_TRUE(creds);
    QStringList keys;
    for (const auto& [k, v] : creds->items()) keys << QString::fromStdString(k);
    // The order counts. It is not alphabetical, so it also shows that the JSON type keeps the
    // order in which the keys were written.
    EXPECT_EQ(keys, (QStringList{"at_type", "at_data", "at_exp", "refresh", "idToken", "scopes"}));
    EXPECT_EQ(json::text(*creds, "at_type"), "Bearer");
    // The final "Z" marks the expiry as UTC, so it does not depend on the computer's time zone.
    EXPECT_TRUE(json::text(*creds, "at_exp").endsWith(u'Z'));
    EXPECT_EQ(json::text(*creds, "idToken"), *identity->idToken);

    // The identity is what the account service's Google link accepts.
    auto linked = await(context.api.googleLink("device-1", identity->email, *identity->idToken, "KVL-1A2B-3C4D"));
    // The first condition says that the call finished in time, the second that the service
    // accepted the link.
    ASSERT_TRUE(linked && linked->has_value());
    EXPECT_TRUE(context.syncAuth.grant());

    // Signed in: the next sign-in of the run uses the cached credentials, no browser.
    EXPECT_EQ(signIn()->email, demoEmail);
    EXPECT_EQ(urlLauncher().launched.size(), 1);
    // After unbind the stored credentials are gone and the browser opens again.
    drive->unbind();
    // Nothing is awaited from unbind, so events run for a moment to let the removal finish before
    // the storage is read.
    kavlo_test::processEventsFor(std::chrono::milliseconds(10));
    EXPECT_FALSE(storedCreds());
    EXPECT_TRUE(signIn());
    EXPECT_EQ(urlLauncher().launched.size(), 2);
}

TEST_F(DriveSyncServiceTest, RequestsThatEndTheConsentWithNothing) {
    struct Case {
        const char* name;
        std::function<QString(const QUrlQuery&)> query;
        QString path;
    };
    // Each function receives the consent address, so a case can send back the real state and be
    // wrong in one respect only. The fourth has a code and the right state and still fails because
    // of "error". The last shows that a mere icon request uses up the consent too.
    const Case cases[] = {
        {"state mismatch", [](const QUrlQuery&) { return QStringLiteral("code=abc&state=not-the-state"); }, "/"},
        {"no state", [](const QUrlQuery&) { return QStringLiteral("code=abc"); }, "/"},
        {"no code", [](const QUrlQuery& c) { return QStringLiteral("state=") + c.queryItemValue("state"); }, "/"},
        {"access denied with a code",
         [](const QUrlQuery& c) {
             return QStringLiteral("error=access_denied&code=abc&state=") + c.queryItemValue("state");
         },
         "/"},
        {"an icon first", [](const QUrlQuery&) { return QString(); }, "/favicon.ico"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that the failure page of the previous case cannot satisfy the check for this
        // one.
        browser.loopbackPage.clear();
        browserLandsWith(c.query, c.path);
        // The browser goes straight to the program's listener here and never loads the consent
        // page, so the server's count can only grow through the service itself. An equal count
        // therefore means that no code was sent for exchange.
        const int before = standin->requestCount();
        EXPECT_FALSE(signIn());
        EXPECT_TRUE(browser.loopbackPage.contains("تعذّر تسجيل الدخول")) << browser.loopbackPage.toStdString();
        EXPECT_EQ(standin->requestCount(), before);  // no code exchange was tried
        EXPECT_FALSE(drive->consentRunning());
        EXPECT_FALSE(storedCreds());
    }
    // The right state and a code pass the listener (the stand-in then refuses the made-up code).
    browserLandsWith([](const QUrlQuery& c) { return QStringLiteral("code=made-up&state=") + c.queryItemValue("state"); });
    EXPECT_FALSE(signIn());
    // The success page appears although signIn returned nothing: the listener judges only the
    // redirect and answers before the code is exchanged.
    EXPECT_TRUE(browser.loopbackPage.contains("تم تسجيل الدخول بنجاح"));

    // The person presses "Cancel" on the consent page: error=access_denied comes back.
    browser.choice = kavlo_test::FollowingBrowser::Choice::deny;
    browserApproves();
    EXPECT_FALSE(signIn());
    EXPECT_TRUE(browser.loopbackPage.contains("تعذّر تسجيل الدخول"));
}

TEST_F(DriveSyncServiceTest, TheBrowserReadsThePageTheProgramGaveTheService) {
    // The service words nothing itself: the page is the one it was given, for the outcome it saw.
    QList<bool> asked;
    // Records the outcome for every page asked for, so the test can show one request per sign-in
    // with the right flag. The lambda replaces the page from SetUp.
    drive->setBrowserPage([&asked](bool success) {
        asked << success;
        return success ? QByteArray("<p>given: in</p>") : QByteArray("<p>given: out</p>");
    });
    browserLandsWith([](const QUrlQuery& c) { return QStringLiteral("error=access_denied&state=") + c.queryItemValue("state"); });
    EXPECT_FALSE(signIn());
    EXPECT_EQ(browser.loopbackPage, "<p>given: out</p>");
    browserLandsWith([](const QUrlQuery& c) { return QStringLiteral("code=made-up&state=") + c.queryItemValue("state"); });
    EXPECT_FALSE(signIn());  // the stand-in refuses the made-up code after the page was served
    EXPECT_EQ(browser.loopbackPage, "<p>given: in</p>");
    EXPECT_EQ(asked, (QList<bool>{false, true}));

    // Without a page the listener still answers, with an empty one.
    drive->setBrowserPage({});
    // A value left from before, so that an empty page afterwards proves the listener's answer was
    // read. The 200 proves the same, as signIn sets the status to 0 first.
    browser.loopbackPage = "stale";
    browserLandsWith([](const QUrlQuery& c) { return QStringLiteral("error=access_denied&state=") + c.queryItemValue("state"); });
    EXPECT_FALSE(signIn());
    EXPECT_EQ(browser.loopbackStatus, 200);
    EXPECT_TRUE(browser.loopbackPage.isEmpty());
}

TEST_F(DriveSyncServiceTest, TimeLimitAndCancelEndTheWaitAndCloseTheListener) {
    EXPECT_EQ(drive->consentLimit(), std::chrono::seconds(180));
    QUrl redirect;
    // The address is noted and nothing is opened, so nobody ever answers and only the time limit
    // or a cancel can end the wait.
    urlLauncher().handler = [&](const QUrl& url) {
        redirect = QUrl(QUrlQuery(url).queryItemValue("redirect_uri", QUrl::FullyDecoded));
    };

    // 300 ms is far below the 5 s the test waits. That "timedOut" holds a value at all shows that
    // the service gave up by itself and not the test.
    drive->setConsentLimit(std::chrono::milliseconds(300));
    auto timedOut = await(drive->desktopSignInForLogin(), std::chrono::seconds(5));
    ASSERT_TRUE(timedOut);
    EXPECT_FALSE(timedOut->has_value());
    EXPECT_FALSE(drive->consentRunning());

    // Now the limit is far above the test's 5 s, so only the cancel can bring the sign-in to its
    // end in time.
    drive->setConsentLimit(std::chrono::seconds(60));
    // The timer fires while await runs the event loop, when the consent is under way. With the
    // service as its context it cannot fire after the service is gone.
    QTimer::singleShot(100, drive.get(), [this] {
        EXPECT_TRUE(drive->consentRunning());
        drive->cancelDesktopConsent();
    });
    auto cancelled = await(drive->desktopSignInForLogin(), std::chrono::seconds(5));
    ASSERT_TRUE(cancelled);
    EXPECT_FALSE(cancelled->has_value());
    EXPECT_FALSE(drive->consentRunning());

    // A late redirect reaches no listener.
    ASSERT_TRUE(redirect.isValid());
    // -1 stands for "not finished". A reply without an HTTP status gives 0 through toInt(), so 0
    // below means that the request ended without an answer, while -1 would mean it was still under
    // way.
    browser.loopbackStatus = -1;
    redirect.setQuery(QStringLiteral("code=x&state=y"));
    browser.fetch(redirect);
    kavlo_test::processEventsFor(std::chrono::milliseconds(300));
    EXPECT_EQ(browser.loopbackStatus, 0);
    EXPECT_TRUE(browser.loopbackPage.isEmpty());
}

TEST_F(DriveSyncServiceTest, SilentIdentityRenewsTheGrantFromStoredCredentials) {
    // Nothing stored: no request at all, and the grant stays.
    const int before = standin->requestCount();
    // True although no grant is obtained: having nothing to renew from is not counted as a
    // failure.
    EXPECT_TRUE(awaitDone(context.api.refreshGrantSilently(*drive, "device-1", "KVL-1A2B-3C4D")));
    EXPECT_EQ(standin->requestCount(), before);
    EXPECT_FALSE(context.syncAuth.grant());

    browserApproves();
    ASSERT_TRUE(signIn());
    const QString firstAccess = json::text(*storedCreds(), "at_data");

    // A later run: a fresh service renews from the secure storage without any browser.
    DriveSyncService nextRun(context.config, secureStorage(), urlLauncher());
    EXPECT_TRUE(awaitDone(context.api.refreshGrantSilently(nextRun, "device-1", "KVL-1A2B-3C4D")));
    ASSERT_TRUE(context.syncAuth.grant());
    // Still the single launch of the sign-in above, so the renewal went without a browser.
    EXPECT_EQ(urlLauncher().launched.size(), 1);
    EXPECT_NE(json::text(*storedCreds(), "at_data"), firstAccess);  // refreshed and stored again
    EXPECT_FALSE(json::text(*storedCreds(), "refresh").isEmpty());  // the refresh token is kept

    // An expired access token is renewed before the user-info request.
    standin::google::expireAccessTokens(*standin);
    // Both sides have to see the expiry: the server has dropped its tokens, and this clock runs
    // 7200 seconds ahead, so the service finds the stored time past. The instant is counted in
    // microseconds, hence milliseconds times 1000. The clock is declared before the service that
    // holds a pointer to it and so is destroyed after it.
    FakeClock later(timetext::Instant{QDateTime::currentDateTimeUtc().addSecs(7200).toMSecsSinceEpoch() * 1000});
    DriveSyncService laterRun(context.config, secureStorage(), urlLauncher(), &later);
    const auto identity = await(laterRun.desktopSignInForLogin());
    ASSERT_TRUE(identity && identity->has_value());
    EXPECT_EQ((*identity)->email, demoEmail);
    // Even the sign-in call, which may open a browser, did not need one, as the refresh token was
    // enough.
    EXPECT_EQ(urlLauncher().launched.size(), 1);
}

TEST_F(DriveSyncServiceTest, UnusableStoredCredentialsAreIgnored) {
    browserApproves();
    ASSERT_TRUE(signIn());
    Json creds = *storedCreds();
    const char* const variants[] = {"no refresh token", "token type", "malformed", "bad expiry"};
    for (const char* variant : variants) {
        SCOPED_TRACE(variant);
        // Every variant starts from the same good credentials and spoils one thing, so the effects
        // do not add up.
        Json changed = creds;
        QString text;
        if (std::string_view(variant) == "no refresh token") changed["refresh"] = nullptr;
        if (std::string_view(variant) == "token type") changed["at_type"] = "MAC";
        if (std::string_view(variant) == "bad expiry") changed["at_exp"] = "never";
        // The malformed variant discards the JSON and stores a text that breaks off after the
        // first key.
        text = std::string_view(variant) == "malformed" ? QStringLiteral("{\"at_type\":") : json::qstr(json::dump(changed));
        ASSERT_TRUE(await(secureStorage().write(QStringLiteral("drive_desktop_creds"), text)));

        DriveSyncService fresh(context.config, secureStorage(), urlLauncher());
        // Counted afresh for each variant, since every turn of the loop adds a launch.
        const auto launchedBefore = urlLauncher().launched.size();
        EXPECT_TRUE(await(fresh.desktopSignInForLogin())->has_value());  // through the browser again
        EXPECT_EQ(urlLauncher().launched.size(), launchedBefore + 1);

        // The silent renewal needs only the refresh token.
        ASSERT_TRUE(await(secureStorage().write(QStringLiteral("drive_desktop_creds"), text)));
        DriveSyncService silent(context.config, secureStorage(), urlLauncher());
        // Only the changed token type still gives an identity. An unreadable expiry rules the
        // credentials out even though their refresh token is intact.
        EXPECT_EQ(await(silent.desktopSilentIdentity())->has_value(), std::string_view(variant) == "token type");
    }
    // A secure storage that cannot be written does not fail the sign-in.
    secureStorage().failing = true;
    DriveSyncService noStore(context.config, secureStorage(), urlLauncher());
    EXPECT_TRUE(await(noStore.desktopSignInForLogin())->has_value());
    // With the storage failing, the silent path finds nothing, even on the very service that has
    // just signed in.
    EXPECT_FALSE(await(noStore.desktopSilentIdentity())->has_value());
}

}  // namespace
