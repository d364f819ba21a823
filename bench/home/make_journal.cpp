// qn_make_journal FOLDER COUNT: writes FOLDER/quillnest.sqlite with COUNT generated entries.
#include <QCoreApplication>
#include <QDate>
#include <cstdio>

#include "app/store/journal_database.h"
#include "bench/home/generated_journal.h"
#include "tests/support/wait.h"

// Fills the journal in FOLDER with COUNT generated entries through the store's own connection,
// blocks until that job has finished, then prints the file's path.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: qn_make_journal FOLDER COUNT\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Text that is not a number reads as 0 here, without a usage message.
    const int count = std::atoi(argv[2]);
    qn::JournalDatabase db(folder);
    qn::test::waitFor(db.run([count](qn::db::Connection &c) {
        qn::bench::fillJournal(c, count, QDate::currentDate());
        return 0;
    }),
                      600000);
    std::printf("%s: %d entries\n", qPrintable(db.filePath()), count);
    return 0;
}
