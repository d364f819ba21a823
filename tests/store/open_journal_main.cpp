// Opens the journal in a data folder as the program does at start, SQLite's first use in
// the process, and prints the schema version it reached, or the error.
#include <QCoreApplication>
#include <cstdio>

#include "app/store/journal_database.h"
#include "app/store/journal_schema.h"
#include "tests/support/wait.h"

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: open_journal DATA_FOLDER\n");
        return 2;
    }
    try {
        qn::JournalDatabase db(QString::fromLocal8Bit(argv[1]));
        const int version = qn::test::waitFor(
            db.run([](qn::db::Connection &c) { return qn::readUserVersion(c); }), 600000);
        std::printf("%d\n", version);
        return 0;
    } catch (const std::exception &e) {
        std::printf("%s\n", e.what());
        return 1;
    }
}
