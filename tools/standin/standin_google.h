#pragma once
// The stand-in's Google sign-in endpoints: an authorisation page that offers one demo account
// ("Continue as ..."), the token endpoint (authorisation code with PKCE, refresh token) and the
// OpenID user-info endpoint. The program's Google settings point at these paths:
//   auth_url = <base>/google/auth, token_url = <base>/google/token, userinfo_url = <base>/google/userinfo

#include "standin_server.h"

#include <optional>

namespace standin {

struct GoogleOptions {
    QString clientId = QStringLiteral("kavlo-standin-client");
    QString clientSecret = QStringLiteral("kavlo-standin-secret");
    QString demoEmail = QStringLiteral("demo.owner@example.com");
    QString demoName = QStringLiteral("Demo Owner");
    int accessTokenSeconds = 3600;
};

void registerGoogleRoutes(Server& server, GoogleOptions options = {});

namespace google {
// The e-mail an identity token that this stand-in issued was made for, while it is valid.
std::optional<QString> emailOfIdToken(Server& server, const QString& idToken);
// An identity token for `email`, as a completed sign-in would give (tests of the account service).
QString issueIdToken(Server& server, const QString& email, const QString& clientId = GoogleOptions().clientId);
// Ends every access token now (tests of the renewal).
void expireAccessTokens(Server& server);
}  // namespace google

}  // namespace standin
