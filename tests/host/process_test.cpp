#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qn {
namespace {

// The real program, started as a user would, with folders of its own.
struct Launches {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    Launches() {
        for (const char *sub : {"config", "data", "run", "tmp"})
            QDir().mkpath(home.filePath(sub));
        ::chmod(QFile::encodeName(home.filePath("run")).constData(), 0700);
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
        env.insert("TMPDIR", home.filePath("tmp"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("DISPLAY");
    }
    std::unique_ptr<QProcess> start(const QProcessEnvironment &with) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(with);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QStringLiteral(QN_HOST_PROGRAM), {});
        return p;
    }
    std::unique_ptr<QProcess> start() { return start(env); }
    bool hasSocket() const {
        return !QDir(home.filePath("run"))
                    .entryList({"quillnest-*.socket"}, QDir::System)
                    .isEmpty();
    }
};

bool finishes(QProcess &p, int ms) {
    return p.state() == QProcess::NotRunning || p.waitForFinished(ms);
}

TEST(HostProcess, LaunchesAtTheSameMomentGiveOneInstanceThatEndsCleanlyOnSigterm) {
    Launches l;
    auto a = l.start();
    auto b = l.start();
    ASSERT_TRUE(a->waitForStarted(5000));
    ASSERT_TRUE(b->waitForStarted(5000));
    // The later one hands over to the earlier and ends; the other keeps running.
    QElapsedTimer t;
    t.start();
    while (a->state() != QProcess::NotRunning && b->state() != QProcess::NotRunning &&
           t.elapsed() < 15000) {
        a->waitForFinished(50);
        b->waitForFinished(50);
    }
    QProcess *ended = a->state() == QProcess::NotRunning ? a.get() : b.get();
    QProcess *running = ended == a.get() ? b.get() : a.get();
    ASSERT_EQ(ended->state(), QProcess::NotRunning) << "one of the two ends";
    EXPECT_EQ(ended->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ended->exitCode(), 0) << ended->readAll().toStdString();
    EXPECT_FALSE(running->waitForFinished(1000)) << "the other runs on";
    EXPECT_TRUE(l.hasSocket());

    // Another temporary folder is still the same data folder, hence the same instance.
    QProcessEnvironment otherTmp = l.env;
    QTemporaryDir tmp;
    otherTmp.insert("TMPDIR", tmp.path());
    auto c = l.start(otherTmp);
    EXPECT_TRUE(finishes(*c, 15000));
    EXPECT_EQ(c->exitCode(), 0);
    EXPECT_EQ(running->state(), QProcess::Running);

    // SIGTERM is an exit request: the app gets ready and the process ends normally.
    ::kill(static_cast<pid_t>(running->processId()), SIGTERM);
    ASSERT_TRUE(finishes(*running, 20000));
    EXPECT_EQ(running->exitStatus(), QProcess::NormalExit) << "not killed by the signal";
    EXPECT_EQ(running->exitCode(), 0) << running->readAll().toStdString();
    EXPECT_FALSE(l.hasSocket()) << "the socket goes with its process";

    // A fresh launch after it runs again, whatever was left behind.
    auto d = l.start();
    ASSERT_TRUE(d->waitForStarted(5000));
    EXPECT_FALSE(d->waitForFinished(2000));
    ::kill(static_cast<pid_t>(d->processId()), SIGINT);
    ASSERT_TRUE(finishes(*d, 20000));
    EXPECT_EQ(d->exitCode(), 0);
}

// A signal while App is still starting (the journal being opened, the clock read) ends
// the process normally too, however far the start-up has come.
TEST(HostProcess, SigtermDuringStartUpEndsNormally) {
    for (int delayMs : {0, 10, 30, 60, 120}) {
        Launches l;
        auto p = l.start();
        ASSERT_TRUE(p->waitForStarted(5000));
        // The socket is made right after the signal handlers are in place.
        QElapsedTimer t;
        t.start();
        while (!l.hasSocket() && p->state() == QProcess::Running && t.elapsed() < 10000)
            p->waitForFinished(1);
        ASSERT_TRUE(l.hasSocket());
        if (delayMs > 0)
            p->waitForFinished(delayMs);
        ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
        ASSERT_TRUE(finishes(*p, 20000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << "after " << delayMs << " ms";
        EXPECT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
    }
}

// Without the data folder's lock a second process could write the same journal: the
// program opens no journal (App shows why in its window), says on its output which file
// and why, serves no reopen socket, and quits normally. Also when the lock is another
// process's that cannot be reached.
TEST(HostProcess, OpensNoJournalWhenTheDataFolderLockCannotBeTaken) {
    enum class Blocker { folder, link, otherProcess };
    for (Blocker blocker : {Blocker::folder, Blocker::link, Blocker::otherProcess}) {
        SCOPED_TRACE(int(blocker));
        Launches l;
        const QString folder = l.home.filePath("data/Quillnest");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString lock = QDir(folder).filePath("quillnest.lock");
        int held = -1;
        if (blocker == Blocker::folder) {
            ASSERT_TRUE(QDir().mkpath(lock));
        } else if (blocker == Blocker::link) {
            ASSERT_TRUE(QFile::link(l.home.filePath("elsewhere.lock"), lock));
        } else {
            held = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(held, 0);
            ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        }
        auto p = l.start();
        ASSERT_TRUE(p->waitForStarted(5000));
        // It says why, and runs on with its window, past the wait for a running one.
        QString said;
        QElapsedTimer t;
        t.start();
        while (!said.contains(blocker == Blocker::otherProcess ? QStringLiteral("in use") : lock) &&
               p->state() == QProcess::Running && t.elapsed() < 20000) {
            p->waitForReadyRead(100);
            said += QString::fromLocal8Bit(p->readAll());
        }
        EXPECT_FALSE(p->waitForFinished(1500)) << said.toStdString();
        EXPECT_FALSE(l.hasSocket());
        EXPECT_FALSE(QFile::exists(QDir(folder).filePath("quillnest.sqlite"))) << "no journal";
        EXPECT_FALSE(QFile::exists(l.home.filePath("elsewhere.lock")))
            << "the link is not followed";
        ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
        ASSERT_TRUE(finishes(*p, 20000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
        said += QString::fromLocal8Bit(p->readAll());
        if (blocker != Blocker::otherProcess)
            EXPECT_TRUE(said.contains(lock)) << said.toStdString();
        EXPECT_FALSE(QFile::exists(QDir(folder).filePath("quillnest.sqlite")));
        if (held >= 0)
            ::close(held);
    }
}

} // namespace
} // namespace qn
