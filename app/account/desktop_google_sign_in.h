#pragma once

#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

#include "app/account/sign_in_provider.h"
#include "app/l10n/loopback_page_texts.h"

class QTcpSocket;

namespace qn {

// Google sign-in through the system browser: the authorisation-code flow with PKCE
// and a redirect to a listener on 127.0.0.1. The client and the endpoints are
// settings; without them the provider is not configured.
class DesktopGoogleSignIn final : public SignInProvider {
public:
    struct Config {
        std::function<bool(const QUrl &)> openInBrowser;
        std::function<LoopbackPageTexts()> pageTexts;
        QString clientId;
        QString clientSecret;
        QString authorizationEndpoint;
        QString tokenEndpoint;
        std::chrono::milliseconds timeLimit = std::chrono::minutes(5);
        // A connection to the listener that has sent no whole request by then is closed.
        std::chrono::milliseconds connectionIdleLimit = std::chrono::seconds(5);
    };
    // The listener serves at most this many connections at once; more wait their turn.
    static constexpr int kMaxLoopbackConnections = 8;
    explicit DesktopGoogleSignIn(Config config);
    ~DesktopGoogleSignIn() override;

    QCoro::Task<ProviderSignInResult> signIn() override;
    bool isAvailable() const override { return isConfigured(); }
    bool isConfigured() const;
    // Completes a running attempt as canceled (the sign-in dialog closed).
    void cancelPendingSignIn();

    struct Attempt;

private:
    Config m_config;
    std::shared_ptr<Attempt> m_pending;
};

// base64url of n secure random bytes, without "=".
QString makeRandomToken(int bytes);
// The PKCE "S256" challenge of a verifier.
QString codeChallengeFor(const QString &verifier);
// The result page: one line of HTML; every outside text escaped.
QString authPageHtml(const QString &languageTag, const QString &productName,
                     const QString &message);
QString htmlEscape(const QString &text);
// The "picture" claim of an identity token when it is an https address.
std::optional<QString> pictureFromIdToken(const QString &idToken);

} // namespace qn
