#pragma once

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <variant>

namespace qn {

enum class ProviderFailure { canceled, notConfigured, failed };

struct ProviderCredential {
    QString provider; // "google"
    QString idToken;
    std::optional<QString> picture; // an https address
    friend bool operator==(const ProviderCredential &, const ProviderCredential &) = default;
};

using ProviderSignInResult = std::variant<ProviderCredential, ProviderFailure>;

// One identity provider's own sign-in. Its failures are results, never thrown.
class SignInProvider {
public:
    virtual ~SignInProvider() = default;
    virtual QCoro::Task<ProviderSignInResult> signIn() = 0;
    virtual QCoro::Task<> signOut() { co_return; }
    virtual QCoro::Task<std::optional<QString>> refreshPhoto() { co_return std::nullopt; }
    virtual bool isAvailable() const { return true; }
};

// A provider this computer has no sign-in for ("apple").
class UnconfiguredSignInProvider final : public SignInProvider {
public:
    QCoro::Task<ProviderSignInResult> signIn() override {
        co_return ProviderFailure::notConfigured;
    }
    bool isAvailable() const override { return false; }
};

} // namespace qn
