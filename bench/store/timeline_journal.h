#pragma once
// A generated journal shaped like a long-kept real one, for the timeline read figures:
// two to four entries a day, 200 to 2,000 characters each, 15 % without a mood, zero to
// five of 200 tags drawn with a Zipf spread (a few tags on many entries, most on few),
// photos on 15 %, a guiding question on a fifth, some entries of a day at the very same
// second, and ids that follow the writing order rather than the time order within a day.
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/store/day_keys.h"
#include "app/store/sqlite_connection.h"
#include "app/store/text_fold.h"

namespace qn::bench {

inline constexpr int kTimelineTags = 200;
// In one entry of this many, so a search for it finds few.
inline constexpr int kRareWordEvery = 2000;
inline constexpr const char *kTimelineRareWord = "quixotesco";
// The newest day of every generated journal, so that runs compare.
inline QDate timelineNewestDay() {
    return QDate(2025, 6, 30);
}

// With a vocabulary, the text is drawn from that many words with a Zipf spread (the
// words above first, then made-up ones), some with punctuation attached and some numbers
// between them, as a real journal's pieces are many: about a million distinct at 1M.
inline void fillTimelineJournal(db::Connection &c, int size, int vocabulary = 0) {
    const QStringList words =
        QStringLiteral(
            "manhã café trabalho reunião caminhada chuva sol amigos família livro filme música "
            "cansado feliz ansioso tranquilo jantar viagem praia montanha cidade projeto ideia "
            "sonho lembrança conversa silêncio jardim gato cachorro bicicleta mercado escola "
            "morning coffee walk rain friends garden letter evening quiet Kaffee Regen Freunde "
            "散歩 雨 友達 珈琲 noite estrada mar vento casa")
            .split(QLatin1Char(' '));
    const QStringList questions =
        QStringLiteral("O que me fez sorrir hoje?|Pelo que sou grato?|O que aprendi?|"
                       "Como me sinto agora?|O que quero lembrar deste dia?")
            .split(QLatin1Char('|'));
    QRandomGenerator rng(11);
    std::vector<double> wordZipf;
    QStringList vocabularyWords;
    if (vocabulary > 0) {
        QRandomGenerator made(23);
        const QStringList syllables =
            QStringLiteral("ba be bi bo bu ca ce ci co cu da de di do du fa fe fi fo ga ge gi go "
                           "la le li lo lu ma me mi mo mu na ne ni no nu pa pe pi po pu ra re ri "
                           "ro ru sa se si so su ta te ti to tu va ve vi vo ch lh nh qu an en in "
                           "on ar er ir or al el x z k w y")
                .split(QLatin1Char(' '));
        vocabularyWords = words;
        while (vocabularyWords.size() < vocabulary) {
            QString w;
            const int parts = 1 + int(made.bounded(5));
            for (int p = 0; p < parts; ++p)
                w += syllables[int(made.bounded(syllables.size()))];
            vocabularyWords << w;
        }
        double total = 0;
        for (int k = 0; k < vocabulary; ++k)
            wordZipf.push_back(total += 1.0 / double(k + 1));
    }
    const auto drawWord = [&]() -> QString {
        if (vocabulary <= 0)
            return words[int(rng.bounded(words.size()))];
        if (rng.bounded(50) == 0)
            return QString::number(rng.bounded(100000));
        const double u = rng.generateDouble() * wordZipf.back();
        QString w = vocabularyWords[int(std::lower_bound(wordZipf.begin(), wordZipf.end(), u) -
                                        wordZipf.begin())];
        const int mark = int(rng.bounded(100));
        if (mark < 10)
            w += QLatin1Char(",.;:!?"[mark % 6]);
        else if (mark < 12)
            w = QLatin1Char('(') + w + QLatin1Char(')');
        else if (mark < 15)
            w[0] = w[0].toUpper();
        return w;
    };
    db::Transaction tx(c);
    for (int t = 1; t <= kTimelineTags; ++t)
        c.execute(QStringLiteral("INSERT INTO tag_model (uid, name, normalized_name, created_at, "
                                 "hlc) VALUES (?, ?, ?, 0, '')"),
                  {newUid(), QStringLiteral("Tag %1").arg(t, 3, 10, QLatin1Char('0')),
                   QStringLiteral("tag %1").arg(t, 3, 10, QLatin1Char('0'))});
    // Zipf weights 1/k over the tags, as a running sum to draw from.
    std::vector<double> zipf(kTimelineTags);
    double sum = 0;
    for (int k = 0; k < kTimelineTags; ++k)
        zipf[size_t(k)] = sum += 1.0 / double(k + 1);
    const auto drawTag = [&] {
        const double u = rng.generateDouble() * sum;
        return std::int64_t(std::lower_bound(zipf.begin(), zipf.end(), u) - zipf.begin()) + 1;
    };

    db::Statement entry(c, QStringLiteral("INSERT INTO entry_model (uid, entry_at, day_key, "
                                          "title, content, prompt_text, mood, search_text, "
                                          "created_at, updated_at, hlc) VALUES (?, ?, ?, ?, "
                                          "?, ?, ?, ?, ?, ?, '')"));
    db::Statement link(c, QStringLiteral("INSERT OR IGNORE INTO entry_tag_model VALUES (?, ?)"));
    db::Statement photo(c, QStringLiteral("INSERT INTO photo_model (uid, entry_id, file_name, "
                                          "position, width, height, created_at, entry_uid, hlc) "
                                          "VALUES (?, ?, ?, ?, 1600, 1200, 0, ?, '')"));
    // Oldest day first, so ids grow with the days as they do in a journal kept by hand.
    const QDate newest = timelineNewestDay();
    QDate day = newest.addDays(-std::int64_t(size) / 3);
    int written = 0;
    while (written < size) {
        const int today = std::min(size - written, 2 + int(rng.bounded(3)));
        std::vector<int> seconds;
        for (int i = 0; i < today; ++i) {
            // One entry in twenty shares the second of the one before it.
            if (i > 0 && rng.bounded(20) == 0)
                seconds.push_back(seconds.back());
            else
                seconds.push_back(6 * 3600 + int(rng.bounded(18 * 3600)));
        }
        for (int i = 0; i < today; ++i, ++written) {
            const LocalDateTime at(day, QTime(0, 0).addSecs(seconds[size_t(i)]));
            const std::int64_t atSql = entryAtToSql(at);
            const int length = 200 + int(rng.bounded(1801));
            QString content;
            content.reserve(length + 16);
            while (content.size() < length)
                content += drawWord() + QLatin1Char(' ');
            if (written % kRareWordEvery == 7)
                content += QLatin1String(kTimelineRareWord);
            content = content.trimmed();
            const QString title =
                rng.bounded(4) == 0 ? QString() : drawWord() + QLatin1Char(' ') + drawWord();
            const QString question =
                rng.bounded(5) == 0 ? questions[int(rng.bounded(questions.size()))] : QString();
            const db::SqlValue mood = rng.bounded(100) < 15
                                          ? db::sqlNull()
                                          : db::SqlValue(std::int64_t(1 + rng.bounded(5)));
            const QString uid = newUid();
            entry.bind({uid, atSql, dayKeyOf(at), title, content,
                        question.isEmpty() ? db::sqlNull() : db::SqlValue(question), mood,
                        searchTextOf(title, question, content), atSql, atSql});
            entry.run();
            const std::int64_t id = c.lastInsertRowId();
            const int tags = int(rng.bounded(6));
            for (int t = 0; t < tags; ++t) {
                link.bind({id, drawTag()});
                link.run();
            }
            if (rng.bounded(100) < 15) {
                const int photos = 1 + int(rng.bounded(3));
                for (int p = 0; p < photos; ++p) {
                    const QString puid = newUid();
                    photo.bind({puid, id, puid + ".jpg", std::int64_t(p), uid});
                    photo.run();
                }
            }
        }
        day = day.addDays(1);
    }
    tx.commit();
}

} // namespace qn::bench
