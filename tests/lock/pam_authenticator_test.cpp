/*
 * Checks passwords against PAM service files written to a temporary folder, then drives the real
 * prompt with simulated keys. The first test calls the check directly. The fixture gives the same
 * folder to an authenticator, together with a fixed user and a wait that is recorded and not
 * slept. In those tests the authentication is started first, the prompt is found and answered
 * while the task is suspended, and the task is awaited last. Two tests put promises in place of
 * PAM or leave it unasked, so the prompt can be looked at with a check held open or with its texts
 * changing.
 */
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>

#include "app/features/lock/lock_password_prompt.h"
#include "app/features/lock/pam_authenticator.h"
#include "app/l10n/localization_delegates.h"
#include "component_qn/qn_progress_bar.h"
#include "component_qn/qn_scope.h"
#include "core/log.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_overlay_host.h"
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
        // A line holds user, password and service, so "secret" is right for alice under
        // quillnest-matrix, and bob has no entry at all.
        write("passdb", "alice:secret:quillnest-matrix\n");
#ifdef QN_PAM_MATRIX
        // The macro is joined to " passdb=" by literal concatenation, so the build has to define
        // it as a quoted string with the module's path.
        const QString matrix = QStringLiteral(QN_PAM_MATRIX " passdb=") + dir.filePath("passdb");
        write("quillnest-matrix",
              "auth required " + matrix + "\naccount required " + matrix + "\n");
#endif
        write("quillnest-permit", "auth required pam_permit.so\n");
        write("quillnest-deny", "auth required pam_deny.so\n");
        // A stack that cannot run: its module is not on this computer.
        write("quillnest-missing", "auth required pam_quillnest_not_installed.so\n");
    }
    QString path() const { return dir.path(); }

private:
    // A gtest ASSERT returns from the function it stands in and cannot be used in a constructor,
    // hence this void helper. A failure ends this one write; the constructor goes on to the next
    // file.
    void write(const QString &name, const QString &text) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is flushed and closed when the QFile goes out of scope, so it is complete on
        // disk before PAM reads it.
        file.write(text.toUtf8());
    }
    // The folder is deleted with this object, so a PamStacks has to outlive the checks that use
    // its path.
    QTemporaryDir dir;
};

struct CheckCase {
    const char *service;
    const char *user;
    // No value means that the conversation is cancelled when it asks for the password. An empty
    // array is different: it is an answer, and the matrix module refuses it.
    std::optional<QByteArray> password;
    PamCheckStatus status;
};

TEST(PamPasswordCheck, RightAndWrongPasswordsUnknownUsersAndACancelledConversation) {
    PamStacks stacks;
    std::vector<CheckCase> cases = {
        {"quillnest-permit", "alice", QByteArray("anything"), PamCheckStatus::accepted},
        {"quillnest-deny", "alice", QByteArray("anything"), PamCheckStatus::rejected},
        {"quillnest-missing", "alice", QByteArray("anything"), PamCheckStatus::unavailable},
    };
#ifdef QN_PAM_MATRIX
    // Four variations on one right answer: the letter case, an empty password, an unknown user and
    // no answer. Bob is expected to give the same status as a wrong password, so the result does
    // not tell the two apart.
    cases.push_back({"quillnest-matrix", "alice", QByteArray("secret"), PamCheckStatus::accepted});
    cases.push_back({"quillnest-matrix", "alice", QByteArray("Secret"), PamCheckStatus::rejected});
    cases.push_back({"quillnest-matrix", "alice", QByteArray(""), PamCheckStatus::rejected});
    cases.push_back({"quillnest-matrix", "bob", QByteArray("secret"), PamCheckStatus::rejected});
    cases.push_back({"quillnest-matrix", "alice", std::nullopt, PamCheckStatus::cancelled});
#else
    // Unlike a skip, this does not leave the test: the three cases above are still checked, but
    // the test counts as failed.
    ADD_FAILURE() << "pam_wrapper's pam_matrix module is not installed";
#endif
    for (const CheckCase &c : cases) {
        const PamCheckResult result =
            checkPasswordWithPam(PamRequest{c.service, c.user, c.password, stacks.path()});
        EXPECT_EQ(result.status, c.status)
            << c.service << " " << c.user << " " << c.password.value_or("<none>").toStdString()
            << ": " << result.code << " " << result.message.toStdString();
    }
    // No password is passed here: the question is whether a conversation can begin, and an empty
    // user name is enough for a no.
    EXPECT_TRUE(canStartPamConversation("quillnest-permit", "alice", stacks.path()));
    EXPECT_FALSE(canStartPamConversation("quillnest-permit", "", stacks.path()));
    EXPECT_FALSE(currentUserName().isEmpty());
}

// The prompt over a window, answered through the matrix module.
class PromptTest : public ::testing::Test {
protected:
    PromptTest() {
        // The tests compare English texts, so the language is set before a prompt is opened over
        // the window.
        installLocalization(&window, LocaleId{QStringLiteral("en"), QString()});
        window.resize(900, 640);
        window.show();
        setLogSink([this](const QString &l) { lines << l; });
    }
    // The sink writes into this fixture's list through a captured pointer. Without the reset, a
    // later log line would reach a destroyed object.
    ~PromptTest() override { setLogSink({}); }

    // The parts capture the fixture, so the authenticator must not outlive the test body. The
    // service name is the one thing that varies; the user is alice throughout.
    PamAuthenticator make(const char *service = "quillnest-matrix") {
        PamAuthenticator::Parts parts;
        parts.service = QString::fromLatin1(service);
        parts.configDir = stacks.path();
        parts.user = [] { return QStringLiteral("alice"); };
        parts.promptContext = [this] { return &window; };
        // Stands in for the real delay: it notes the milliseconds asked for and returns at once,
        // so a five-second wait is seen as 5000 in the list and costs no time.
        parts.wait = [this](int ms) -> QCoro::Task<> {
            // The inner lambda captures nothing and gets its values as parameters, because a
            // coroutine copies parameters into its own frame. Captures would stay in the lambda
            // object, which may be gone when the coroutine resumes.
            return [](auto *self, int ms) -> QCoro::Task<> {
                self->waits.push_back(ms);
                co_return;
            }(this, std::move(ms));
        };
        return PamAuthenticator(std::move(parts));
    }

    LockPasswordPrompt *prompt() {
        LockPasswordPrompt *found = nullptr;
        // The search runs again on each poll, since the prompt appears some time after the
        // authentication starts. Focus is part of the condition because keys are sent to the line
        // edit next. Null means that no prompt turned up.
        test::waitUntil([&] {
            found = window.findChild<LockPasswordPrompt *>();
            return found && found->isVisible() && found->field()->lineEdit()->hasFocus();
        });
        return found;
    }

    // Types into the open prompt and presses Enter; true when it asks again
    // because the password was refused.
    bool type(LockPasswordPrompt *p, const QString &typed) {
        EXPECT_EQ(p->title(), QStringLiteral("To open your journal"));
        EXPECT_EQ(p->field()->lineEdit()->echoMode(), QLineEdit::Password);
        // An accepted password closes the prompt and may delete it. The QPointer then turns null,
        // so it is asked before the raw pointer is used again.
        QPointer<LockPasswordPrompt> alive(p);
        QTest::keyClicks(p->field()->lineEdit(), typed);
        QTest::keyClick(p->field()->lineEdit(), Qt::Key_Return);
        // Two endings are waited for: the prompt is gone or hidden, or it is idle and shows the
        // error. A visible prompt with a check still running meets neither.
        test::waitUntil([&] {
            return !alive || !alive->isVisible() ||
                   (!alive->isBusy() && alive->showsWrongPassword());
        });
        // False means closed, not accepted: a stack that cannot run closes the prompt too. The
        // caller learns which it was from the task's outcome.
        if (!alive || !alive->isVisible())
            return false;
        EXPECT_TRUE(p->field()->text().isEmpty()) << "the field lets go of the password";
        EXPECT_EQ(p->field()->errorText(),
                  std::optional<QString>("That password is wrong. Try again."));
        EXPECT_TRUE(p->field()->lineEdit()->hasFocus()) << "the next try goes straight in";
        EXPECT_TRUE(p->field()->lineEdit()->isEnabled());
        return true;
    }

    // How an authentication ended.
    static QString outcome(QCoro::Task<> task) {
        // Turns the way a task ended into a string that tests can compare: "done", "cancelled" or
        // the error's own code. An exception of another type is not caught here and fails the
        // test.
        try {
            test::waitFor(std::move(task));
            return QStringLiteral("done");
        } catch (const LockAuthCancelled &) {
            return QStringLiteral("cancelled");
        } catch (const LockAuthError &e) {
            return e.code();
        }
    }

    // One prompt: each password is typed in turn; the last one must close it.
    QString answer(PamAuthenticator &auth, const QStringList &tries, bool thenEscape = false) {
        // The coroutine runs up to its first suspension when it is called, which is what brings up
        // the prompt. Waiting for it here would block before a key had been typed, so it is kept
        // and awaited at the end.
        auto task = auth.authenticate(QStringLiteral("To open your journal"));
        LockPasswordPrompt *p = prompt();
        if (!p)
            return QStringLiteral("no prompt");
        for (int i = 0; i < tries.size(); ++i) {
            const bool again = type(p, tries[i]);
            const bool last = i + 1 == tries.size();
            // A try must leave the prompt open unless it is the last and no Escape follows. For
            // "wrong", "secret" the expected values are true, then false; for "wrong" with Escape
            // it is true, since Escape needs an open prompt. An empty list skips the loop and
            // sends Escape to a fresh prompt.
            EXPECT_EQ(again, !last || thenEscape) << tries[i].toStdString();
            if (!again)
                break;
        }
        if (thenEscape)
            QTest::keyClick(p->field()->lineEdit(), Qt::Key_Escape);
        return outcome(std::move(task));
    }

    PamStacks stacks;
    QWidget window;
    QStringList lines;
    std::vector<int> waits;
};

TEST_F(PromptTest, AWrongPasswordIsAskedAgainInTheSamePromptARightOneConfirmsAndEscapeCancels) {
#ifndef QN_PAM_MATRIX
    GTEST_SKIP() << "pam_wrapper's pam_matrix module is not installed";
#endif
    PamAuthenticator auth = make();
    // The counter is not tied to this authenticator, so earlier tests in the same process may have
    // raised it. The difference is compared, not the value.
    const int before = localAuthCounters().authenticateCalls;
    EXPECT_EQ(answer(auth, {"secret"}), "done");
    EXPECT_EQ(answer(auth, {"wrong", "secret"}), "done");
    EXPECT_EQ(answer(auth, {"wrong"}, true), "cancelled");
    EXPECT_EQ(answer(auth, {}, true), "cancelled");
    // Four calls of answer make four authentications; asking again inside one prompt does not add
    // to the count.
    EXPECT_EQ(localAuthCounters().authenticateCalls, before + 4);
    // The first prompt logs nothing. The second logs its one refusal, the third a refusal and then
    // the Escape, the fourth the Escape alone: four lines in that order.
    EXPECT_EQ(lines, (QStringList{"bloqueio: a autenticação falhou: authFailed",
                                  "bloqueio: a autenticação falhou: authFailed",
                                  "bloqueio: a autenticação falhou: userCanceled",
                                  "bloqueio: a autenticação falhou: userCanceled"}));
    for (const QString &line : lines)
        EXPECT_FALSE(line.contains("secret") || line.contains("wrong")) << "no password is logged";
    // The refusals never reach three in a row: one is followed by a success, and one more comes
    // after it.
    EXPECT_TRUE(waits.empty());
}

TEST_F(PromptTest, AfterThreeWrongPasswordsInARowEachNextCheckWaitsFiveSeconds) {
#ifndef QN_PAM_MATRIX
    GTEST_SKIP() << "pam_wrapper's pam_matrix module is not installed";
#endif
    PamAuthenticator auth = make();
    {
        auto task = auth.authenticate(QStringLiteral("To open your journal"));
        LockPasswordPrompt *p = prompt();
        ASSERT_TRUE(p);
        EXPECT_TRUE(type(p, "one"));
        EXPECT_TRUE(type(p, "two"));
        EXPECT_FALSE(p->waitLine()->isVisible());
        EXPECT_TRUE(type(p, "three"));
        // The count reaches three with this refusal, but a wait comes before a check, not after a
        // refusal. The list is therefore still empty, while the prompt already announces the
        // delay.
        EXPECT_EQ(auth.failuresInRow(), 3);
        EXPECT_TRUE(waits.empty());
        EXPECT_TRUE(p->waitLine()->isVisible()) << "the prompt says that the next check waits";
        EXPECT_EQ(p->waitLine()->text(),
                  "Too many wrong passwords: the next check waits a few seconds.");
        EXPECT_TRUE(type(p, "four"));
        // The fourth check is the first one to be delayed, by a single wait of 5000 ms.
        EXPECT_EQ(waits, std::vector<int>{5000});
        QTest::keyClick(p->field()->lineEdit(), Qt::Key_Escape);
        EXPECT_EQ(outcome(std::move(task)), "cancelled");
    }
    // The run of four refusals belongs to the authenticator, not to the closed prompt. Even the
    // right password waits first, which adds the second 5000, and its success then sets the count
    // to zero.
    EXPECT_EQ(answer(auth, {"secret"}), "done");
    EXPECT_EQ(waits, (std::vector<int>{5000, 5000})) << "a new prompt still waits";
    EXPECT_EQ(auth.failuresInRow(), 0);
    // With the count back at zero this refusal is number one of a new run, so its check starts
    // without a wait.
    EXPECT_EQ(answer(auth, {"five"}, true), "cancelled");
    EXPECT_EQ(waits.size(), 2u) << "a success ends the run";
}

TEST_F(PromptTest, AStackThatCannotRunIsAComputerWithNoWayToConfirmItsUser) {
    PamAuthenticator auth = make("quillnest-missing");
    auto task = auth.authenticate(QStringLiteral("To open your journal"));
    LockPasswordPrompt *p = prompt();
    ASSERT_TRUE(p);
    EXPECT_FALSE(type(p, "anything")) << "the prompt closes: no password could ever pass";
    std::exception_ptr error;
    // The exception is kept as a pointer because isDeviceNotSecuredError takes it in that form,
    // whatever its type.
    try {
        test::waitFor(std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    ASSERT_TRUE(error);
    EXPECT_TRUE(isDeviceNotSecuredError(error));
    EXPECT_EQ(auth.failuresInRow(), 0) << "not a wrong password";
}

// A check the test answers itself, to look at the prompt while it runs.
struct HeldChecks {
    // QPromise cannot be copied, so the list and the running coroutine share it. Answered promises
    // stay in the list, and its size is therefore the number of checks started so far.
    std::vector<std::shared_ptr<QPromise<PamCheckResult>>> pending;
    QStringList passwords;
    LockPasswordPrompt::Options options() {
        LockPasswordPrompt::Options o;
        o.reason = QStringLiteral("To open your journal");
        // The function captures this object, which has to live for as long as the prompt can start
        // a check.
        o.check = [this](QByteArray password) -> QCoro::Task<PamCheckResult> {
            return [](auto *self, QByteArray password) -> QCoro::Task<PamCheckResult> {
                self->passwords << QString::fromUtf8(password);
                auto promise = std::make_shared<QPromise<PamCheckResult>>();
                // The promise is started and put in the list before the coroutine suspends, so
                // once a test sees the new entry it can answer it.
                promise->start();
                self->pending.push_back(promise);
                QFuture<PamCheckResult> future = promise->future();
                co_return co_await future;
            }(this, std::move(password));
        };
        return o;
    }
    // Answers the newest check, so at least one must have been started. The result goes in before
    // finish, because a finished future takes no more results.
    void answer(PamCheckStatus status) {
        auto promise = pending.back();
        promise->addResult(PamCheckResult{status, 0, QString()});
        promise->finish();
    }
};

TEST_F(PromptTest, WhileACheckRunsTheFieldSaysSoAndKeepsWhatIsTyped) {
    HeldChecks checks;
    // The prompt is opened without an authenticator, so nothing but the held promise decides when
    // and how a check ends.
    auto *p = new LockPasswordPrompt(&window, checks.options());
    DtOverlayLayer *layer = openDtDialog(&window, p, false);
    ASSERT_TRUE(prompt());
    QTest::keyClicks(p->field()->lineEdit(), "first");
    QTest::keyClick(p->field()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return checks.pending.size() == 1; }));
    EXPECT_TRUE(p->isBusy());
    EXPECT_EQ(p->field()->lineEdit()->placeholderText(), "Checking the password…");
    EXPECT_TRUE(p->checkBar()->isVisible());
    EXPECT_TRUE(p->field()->lineEdit()->isEnabled());
    EXPECT_FALSE(p->actionButtons()[1]->hasOnTap()) << "Confirm waits for the check";
    // Typed during the check: it stays in the field; Enter starts no second check.
    QTest::keyClicks(p->field()->lineEdit(), "sec");
    // Enter during a running check must be ignored; the two passwords compared at the end prove
    // that it started nothing.
    QTest::keyClick(p->field()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(p->field()->text(), "sec");
    checks.answer(PamCheckStatus::rejected);
    ASSERT_TRUE(test::waitUntil([&] { return !p->isBusy(); }));
    EXPECT_TRUE(layer->isOpen());
    EXPECT_TRUE(p->showsWrongPassword());
    // A refusal must not wipe what was typed meanwhile. "sec" stays, "ret" is added to it, and the
    // second check receives "secret".
    EXPECT_EQ(p->field()->text(), "sec");
    EXPECT_FALSE(p->checkBar()->isVisible());
    EXPECT_EQ(p->field()->lineEdit()->placeholderText(), "Password");
    QTest::keyClicks(p->field()->lineEdit(), "ret");
    QTest::keyClick(p->field()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return checks.pending.size() == 2; }));
    EXPECT_FALSE(p->showsWrongPassword()) << "the error line goes with the next try";
    EXPECT_FALSE(p->field()->errorText());
    // Taken while the layer is still open, so the result can be read after the prompt has closed
    // without going back to the layer.
    const DtLayerAnswer answer = layer->answer();
    checks.answer(PamCheckStatus::accepted);
    ASSERT_TRUE(test::waitUntil([&] { return answer.isDone(); }));
    // The wait above has seen the answer done, so its value can be read directly, without a
    // coroutine.
    const std::optional<QVariant> value = answer.await_resume();
    ASSERT_TRUE(value);
    EXPECT_EQ(LockPasswordPrompt::statusOf(*value), PamCheckStatus::accepted);
    EXPECT_EQ(checks.passwords, (QStringList{"first", "secret"}));
}

// Opened over a view that has no texts yet, as the prompt at start-up can be: once
// the view stands in a language, every text of the prompt is in it. The view is
// inside a window, as the application's root is, so the prompt's layer is not below it.
TEST(LockPasswordPromptTexts, AreReadWhenTheScopeArrivesAndWhenItChanges) {
    QWidget window;
    window.resize(900, 640);
    auto *root = new QWidget(&window);
    root->setGeometry(window.rect());
    window.show();
    HeldChecks checks;
    auto *p = new LockPasswordPrompt(root, checks.options());
    openDtDialog(root, p, false);
    ASSERT_TRUE(test::waitUntil([&] { return p->isVisible(); }));
    // The layer stands outside the root's subtree, so a change of language told to the root does
    // not reach the prompt simply by going down through the root's children.
    EXPECT_FALSE(root->isAncestorOf(p));
    struct Expected {
        const char *language;
        QString message, label, cancel, confirm;
    };
    // The order of the rows matters little, but two are needed: the first pass covers texts
    // arriving where there were none, the second a change from one language to another.
    const Expected table[] = {
        {"de", "Gib das Passwort ein, mit dem du dich an diesem Computer anmeldest.", "Passwort",
         "Abbrechen", "Bestätigen"},
        {"en", "Enter the password you use to sign in to this computer.", "Password", "Cancel",
         "Confirm"},
    };
    for (const Expected &e : table) {
        installLocalization(root, LocaleId{QString::fromLatin1(e.language), QString()});
        broadcastScopeChange(root);
        // The title is the reason given by the caller, so it stays the same in both languages
        // while the other texts change.
        EXPECT_EQ(p->title(), "To open your journal") << e.language;
        EXPECT_EQ(p->messageBlock()->text(), e.message) << e.language;
        EXPECT_TRUE(p->messageBlock()->isVisible()) << e.language;
        EXPECT_EQ(p->field()->lineEdit()->placeholderText(), e.label) << e.language;
        EXPECT_EQ(p->field()->lineEdit()->accessibleName(), e.label) << e.language;
        ASSERT_EQ(p->actionButtons().size(), 2u);
        EXPECT_EQ(p->actionButtons()[0]->label(), e.cancel) << e.language;
        EXPECT_EQ(p->actionButtons()[1]->label(), e.confirm) << e.language;
    }
}

TEST_F(PromptTest, AvailabilityIsWhetherPamStartsAConversationForTheUser) {
    PamAuthenticator auth = make("quillnest-permit");
    EXPECT_EQ(test::waitFor(auth.availability()), LockAvailability::available);
    PamAuthenticator::Parts parts;
    parts.configDir = stacks.path();
    // An empty user name cannot start a conversation, so the answer must be notConfigured,
    // although the folder holds working stacks.
    parts.user = [] { return QString(); };
    PamAuthenticator nobody(std::move(parts));
    EXPECT_EQ(test::waitFor(nobody.availability()), LockAvailability::notConfigured);
}

} // namespace
} // namespace qn
