#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/features/lock/lock_password_prompt.h"
#include "app/features/lock/pam_authenticator.h"
#include "app/l10n/localization_delegates.h"
#include "core/log.h"
#include "desktop_qn/dt_text_block.h"
#include "desktop_qn/dt_text_field.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// PAM service files of the test's own: pam_wrapper's matrix module checks passwords
// against a file of users, and the system's pam_permit and pam_deny accept and refuse.
class PamStacks {
public:
    PamStacks() {
        write("passdb", "alice:secret:quillnest-matrix\n");
#ifdef QN_PAM_MATRIX
        const QString matrix = QStringLiteral(QN_PAM_MATRIX " passdb=") + dir.filePath("passdb");
        write("quillnest-matrix",
              "auth required " + matrix + "\naccount required " + matrix + "\n");
#endif
        write("quillnest-permit", "auth required pam_permit.so\n");
        write("quillnest-deny", "auth required pam_deny.so\n");
    }
    QString path() const { return dir.path(); }

private:
    void write(const QString &name, const QString &text) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    QTemporaryDir dir;
};

struct CheckCase {
    const char *service;
    const char *user;
    std::optional<QByteArray> password;
    PamCheckStatus status;
};

TEST(PamPasswordCheck, RightAndWrongPasswordsUnknownUsersAndACancelledConversation) {
    PamStacks stacks;
    std::vector<CheckCase> cases = {
        {"quillnest-permit", "alice", QByteArray("anything"), PamCheckStatus::accepted},
        {"quillnest-deny", "alice", QByteArray("anything"), PamCheckStatus::rejected},
    };
#ifdef QN_PAM_MATRIX
    cases.push_back({"quillnest-matrix", "alice", QByteArray("secret"), PamCheckStatus::accepted});
    cases.push_back({"quillnest-matrix", "alice", QByteArray("Secret"), PamCheckStatus::rejected});
    cases.push_back({"quillnest-matrix", "alice", QByteArray(""), PamCheckStatus::rejected});
    cases.push_back({"quillnest-matrix", "bob", QByteArray("secret"), PamCheckStatus::rejected});
    cases.push_back({"quillnest-matrix", "alice", std::nullopt, PamCheckStatus::cancelled});
#else
    ADD_FAILURE() << "pam_wrapper's pam_matrix module is not installed";
#endif
    for (const CheckCase &c : cases) {
        const PamCheckResult result =
            checkPasswordWithPam(PamRequest{c.service, c.user, c.password, stacks.path()});
        EXPECT_EQ(result.status, c.status)
            << c.service << " " << c.user << " " << c.password.value_or("<none>").toStdString()
            << ": " << result.code << " " << result.message.toStdString();
    }
    EXPECT_TRUE(canStartPamConversation("quillnest-permit", "alice", stacks.path()));
    EXPECT_FALSE(canStartPamConversation("quillnest-permit", "", stacks.path()));
    EXPECT_FALSE(currentUserName().isEmpty());
}

// The prompt over a window, answered through the matrix module.
class PromptTest : public ::testing::Test {
protected:
    PromptTest() {
        installLocalization(&window, LocaleId{QStringLiteral("en"), QString()});
        window.resize(900, 640);
        window.show();
        setLogSink([this](const QString &l) { lines << l; });
    }
    ~PromptTest() override { setLogSink({}); }

    PamAuthenticator make(const char *service = "quillnest-matrix") {
        PamAuthenticator::Parts parts;
        parts.service = QString::fromLatin1(service);
        parts.configDir = stacks.path();
        parts.user = [] { return QStringLiteral("alice"); };
        parts.promptContext = [this] { return &window; };
        parts.wait = [this](int ms) -> QCoro::Task<> {
            waits.push_back(ms);
            co_return;
        };
        return PamAuthenticator(std::move(parts));
    }

    LockPasswordPrompt *prompt() {
        LockPasswordPrompt *found = nullptr;
        test::waitUntil([&] {
            found = window.findChild<LockPasswordPrompt *>();
            return found && found->isVisible() && found->field()->lineEdit()->hasFocus();
        });
        return found;
    }

    // Types into the prompt and presses Enter; how the authentication ended.
    QString answer(PamAuthenticator &auth, const QString &typed) {
        auto task = auth.authenticate(QStringLiteral("To open your journal"));
        LockPasswordPrompt *p = prompt();
        if (!p)
            return QStringLiteral("no prompt");
        EXPECT_EQ(p->title(), QStringLiteral("To open your journal"));
        EXPECT_EQ(p->field()->lineEdit()->echoMode(), QLineEdit::Password);
        if (typed.isEmpty()) {
            QTest::keyClick(p->field()->lineEdit(), Qt::Key_Escape);
        } else {
            QTest::keyClicks(p->field()->lineEdit(), typed);
            QTest::keyClick(p->field()->lineEdit(), Qt::Key_Return);
            EXPECT_TRUE(p->field()->text().isEmpty()) << "the field lets go of the password";
        }
        try {
            test::waitFor(std::move(task));
            return QStringLiteral("done");
        } catch (const LockAuthCancelled &) {
            return QStringLiteral("cancelled");
        } catch (const LockAuthError &e) {
            return e.code();
        }
    }

    PamStacks stacks;
    QWidget window;
    QStringList lines;
    std::vector<int> waits;
};

TEST_F(PromptTest, ARightPasswordConfirmsAWrongOneFailsAndEscapeCancels) {
#ifndef QN_PAM_MATRIX
    GTEST_SKIP() << "pam_wrapper's pam_matrix module is not installed";
#endif
    PamAuthenticator auth = make();
    const int before = localAuthCounters().authenticateCalls;
    EXPECT_EQ(answer(auth, "secret"), "done");
    EXPECT_EQ(answer(auth, "wrong"), "authFailed");
    EXPECT_EQ(answer(auth, ""), "cancelled");
    EXPECT_EQ(localAuthCounters().authenticateCalls, before + 3);
    EXPECT_EQ(lines, (QStringList{"bloqueio: a autenticação falhou: authFailed",
                                  "bloqueio: a autenticação falhou: userCanceled"}));
    for (const QString &line : lines)
        EXPECT_FALSE(line.contains("secret") || line.contains("wrong")) << "no password is logged";
    EXPECT_TRUE(waits.empty());
}

TEST_F(PromptTest, AfterThreeWrongPasswordsInARowTheNextCheckWaitsFiveSeconds) {
#ifndef QN_PAM_MATRIX
    GTEST_SKIP() << "pam_wrapper's pam_matrix module is not installed";
#endif
    PamAuthenticator auth = make();
    EXPECT_EQ(answer(auth, "one"), "authFailed");
    EXPECT_EQ(answer(auth, "two"), "authFailed");
    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(answer(auth, "three"), "authFailed");
    EXPECT_EQ(auth.failuresInRow(), 3);
    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(answer(auth, "secret"), "done");
    EXPECT_EQ(waits, std::vector<int>{5000});
    EXPECT_EQ(auth.failuresInRow(), 0);
    EXPECT_EQ(answer(auth, "four"), "authFailed");
    EXPECT_EQ(waits.size(), 1u) << "a success ends the run";
}

TEST_F(PromptTest, AvailabilityIsWhetherPamStartsAConversationForTheUser) {
    PamAuthenticator auth = make("quillnest-permit");
    EXPECT_EQ(test::waitFor(auth.availability()), LockAvailability::available);
    PamAuthenticator::Parts parts;
    parts.configDir = stacks.path();
    parts.user = [] { return QString(); };
    PamAuthenticator nobody(std::move(parts));
    EXPECT_EQ(test::waitFor(nobody.availability()), LockAvailability::notConfigured);
}

} // namespace
} // namespace qn
