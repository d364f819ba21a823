// qn_make_timeline_journal FOLDER COUNT: writes FOLDER/quillnest.sqlite with COUNT entries
// of the timeline benchmark's generated journal.
#include <QCoreApplication>
#include <cstdio>

#include "app/store/journal_database.h"
#include "bench/store/timeline_journal.h"
#include "tests/support/wait.h"

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // argc counts the program's own name, so two arguments make 3; further ones are ignored.
    if (argc < 3) {
        std::fprintf(stderr, "usage: qn_make_timeline_journal FOLDER COUNT\n");
        return 2;
    }
    const int count = std::atoi(argv[2]);
    qn::JournalDatabase db(QString::fromLocal8Bit(argv[1]));
    // main blocks until the fill is through; the limit is 24 * 3600 * 1000 = 86,400,000 ms, a
    // whole day, as a large COUNT takes long.
    qn::test::waitFor(db.run([count](qn::db::Connection &c) {
        qn::bench::fillTimelineJournal(c, count);
        return 0;
    }),
                      24 * 3600 * 1000);
    std::printf("%s: %d entries\n", qPrintable(db.filePath()), count);
    return 0;
}
