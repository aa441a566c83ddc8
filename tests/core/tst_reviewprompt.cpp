/*
 * Checks how review comments become a prompt, first as plain text and then as a whole round. The
 * early tests hand comments and placements built by hand straight to the formatting functions, so
 * the wording is pinned without any search. The later ones save comments in a store, start rounds
 * against given texts and read back both the comments and the recorded rounds. Order matters
 * there: comments must be saved before a round starts, and a second start on the same store gives
 * the later-round prompt because the first one was recorded.
 */
#include "comments/commentanchor.h"
#include "comments/reviewcommentformatter.h"
#include "review/reviewprompt.h"
#include "teststorage.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using CommentPlacement::Placement;
using CommentPlacement::State;

namespace {

// The number doubles as the timestamp, so higher numbers are also later comments. Each call draws
// a new id, so two comments with equal text are still different comments.
ReviewComment numberedComment(qint64 number, const QString &path, qint64 start, qint64 end,
                              const QString &code, const QString &body)
{
    ReviewComment comment{QUuid::createUuid(),      path, ReviewComment::Origin::diff, start, end, code, body,
                          Timestamp(double(number))};
    // Set after construction because the initialiser list ends at the timestamp; the prompt prints
    // this number as the id, 12 becoming C12.
    comment.number = number;
    return comment;
}

// Stands in for the outcome of a placement search, so each state can be worded without texts to
// search. The default total of 2 fits the two-line snippet that the table below uses.
Placement placement(State state, const QString &path, int first, int last, const QString &text,
                    int edited = 0, int total = 2)
{
    Placement placement;
    placement.state = state;
    placement.current = {path, RowRange{first, last}};
    placement.original = RowRange{3, 4};
    placement.currentText = text;
    placement.editedLines = edited;
    placement.totalLines = total;
    return placement;
}

} // namespace

Q_DECLARE_METATYPE(CommentPlacement::Placement)

class TestReviewPrompt : public QObject {
    Q_OBJECT

private:
    // Shared by the tests that use a store, except the one that opens a folder of its own. They
    // stay apart by using a different name and storage subfolder each, so a new test needs its own
    // pair too.
    QTemporaryDir m_dir;

private slots:
    // Qt Test runs this before the other slots and skips them if it fails, so no store is opened
    // unless isolating the storage succeeded.
    void initTestCase()
    {
        QVERIFY(TestStorage::isolate());
        QVERIFY(m_dir.isValid());
    }

    void firstRoundIsTheFormattersPromptWithIds()
    {
        // The numbers 1 and 12 differ from the list positions 1 and 2, which shows that the id is
        // not derived from the position. The second body holds a line that looks like a list entry
        // and has to come through unaltered.
        const QList<ReviewComment> comments{
            numberedComment(1, "src/a.cpp", 3, 4, "int a;\nint b;", "Rename."),
            numberedComment(12, "src/b.cpp", 7, 7, "return;", "Explain.\n\n2. not a title"),
        };
        QCOMPARE(ReviewPrompt::firstRound(comments),
                 QStringLiteral(
                     "Apply the following 2 code review comments:\n\n"
                     "1. [C1] src/a.cpp (diff lines 3\u20134)\n```\nint a;\nint b;\n```\nRename.\n\n"
                     "2. [C12] src/b.cpp (diff line 7)\n```\nreturn;\n```\nExplain.\n\n2. not a title"));
        // Without numbers it is the formatter's prompt exactly.
        QList<ReviewComment> unnumbered = comments;
        // Zero means not yet numbered, and then the [C…] part is left out.
        unnumbered[0].number = 0;
        unnumbered[1].number = 0;
        QCOMPARE(ReviewPrompt::firstRound(unnumbered), ReviewCommentFormatter::format(unnumbered));
    }

    void laterRoundBlock_data()
    {
        QTest::addColumn<Placement>("placement");
        QTest::addColumn<int>("roundsOpen");
        QTest::addColumn<QString>("block");

        const QString written = QStringLiteral("int a;\nint b;");
        // Expected wherever the state is not unchanged, so the reader of the prompt can compare
        // the present code with the code the comment was written on.
        const QString writtenBlock = QStringLiteral("Written on:\n```\nint a;\nint b;\n```\n");
        QTest::newRow("unchanged, moved down")
            << placement(State::unchanged, "src/a.cpp", 13, 14, written) << 1
            << QStringLiteral("1. [C1] src/a.cpp (diff lines 13\u201314) — unchanged; open for 1 round\n"
                              "```\nint a;\nint b;\n```\nRename.");
        // Only the spacing differs, "int  a;" against "int a;", yet both versions are printed. Two
        // open rounds also check the plural.
        QTest::newRow("reformatted")
            << placement(State::reformatted, "src/a.cpp", 3, 4, "int  a;\nint b;") << 2
            << QStringLiteral("1. [C1] src/a.cpp (diff lines 3\u20134) — reformatted; open for 2 rounds\n"
                              "Now:\n```\nint  a;\nint b;\n```\n")
                   + writtenBlock + QStringLiteral("Rename.");
        // One edited line out of the helper's default total of 2 gives "1 of 2 lines changed".
        QTest::newRow("edited") << placement(State::edited, "src/a.cpp", 3, 4, "int a;\nlong b;", 1) << 1
                                << QStringLiteral(
                                       "1. [C1] src/a.cpp (diff lines 3\u20134) — edited, 1 of 2 lines "
                                       "changed; open for 1 round\nNow:\n```\nint a;\nlong b;\n```\n")
                                       + writtenBlock + QStringLiteral("Rename.");
        // The heading leads with the path where the code is now; the old path after "moved from"
        // is the comment's own.
        QTest::newRow("moved") << placement(State::moved, "src/new.cpp", 1, 2, written) << 1
                               << QStringLiteral(
                                      "1. [C1] src/new.cpp (diff lines 1\u20132) — moved from src/a.cpp; "
                                      "open for 1 round\nNow:\n```\nint a;\nint b;\n```\n")
                                      + writtenBlock + QStringLiteral("Rename.");
        Placement ambiguous = placement(State::ambiguous, "src/a.cpp", 3, 4, written);
        ambiguous.candidates = {{"src/a.cpp", RowRange{3, 4}}, {"src/a.cpp", RowRange{20, 21}}};
        QTest::newRow("ambiguous")
            << ambiguous << 1
            << QStringLiteral(
                   "1. [C1] src/a.cpp (diff lines 3\u20134) — found at 2 places: src/a.cpp lines "
                   "3\u20134; src/a.cpp lines 20\u201321; open for 1 round\nNow:\n```\nint a;\nint b;\n```\n")
                   + writtenBlock + QStringLiteral("Rename.");
        // There is no present code to show, so the "Now" block is missing and the line number is
        // given only as a nearby spot, outside the usual "diff line" form.
        QTest::newRow("removed") << placement(State::removed, "src/a.cpp", 40, 40, QString(), 2) << 3
                                 << QStringLiteral(
                                        "1. [C1] src/a.cpp — removed; was near line 40; open for 3 rounds\n")
                                        + writtenBlock + QStringLiteral("Rename.");
        // Zero rounds open is worded as "new" rather than as a count, for a comment added after
        // the last round.
        QTest::newRow("new since the last round")
            << placement(State::unchanged, "src/a.cpp", 3, 4, written) << 0
            << QStringLiteral("1. [C1] src/a.cpp (diff lines 3\u20134) — unchanged; new\n"
                              "```\nint a;\nint b;\n```\nRename.");
    }

    void laterRoundBlock()
    {
        QFETCH(Placement, placement);
        QFETCH(int, roundsOpen);
        QFETCH(QString, block);
        const ReviewComment comment = numberedComment(1, "src/a.cpp", 3, 4, "int a;\nint b;", "Rename.");
        // One open comment, no new replies and no closed comments, so the block under test
        // directly follows the opening sentence.
        const QString prompt = ReviewPrompt::laterRound({{comment, placement, roundsOpen, {}}}, {});
        const QStringList parts = prompt.split(QStringLiteral("\n\n"));
        QVERIFY(prompt.startsWith(QLatin1String("Apply the following ")));
        QCOMPARE(parts.first(), QStringLiteral("Apply the following open code review comment:"));
        // The block starts two characters after the opening sentence, past the blank line.
        // Comparing only block.size() characters leaves out whatever follows it, such as the
        // request for answers.
        QCOMPARE(prompt.mid(parts.first().size() + 2, block.size()), block);
    }

    void laterRoundAsksForAnswersAndNamesClosedComments()
    {
        ReviewComment first = numberedComment(1, "a.cpp", 1, 1, "x();", "Check x.");
        // A done proposal does not close a comment. The status stays open, so the comment is
        // handed over again with the earlier answer quoted.
        first.doneProposal = ReviewComment::DoneProposal{QStringLiteral("Checked."), Timestamp(5), 1};
        // New replies are passed beside the comment rather than set on it, so the caller decides
        // which replies the prompt repeats.
        const ReviewComment::Reply newReply{ReviewComment::Author::reviewer,
                                            QStringLiteral("Not yet: x can be null."), Timestamp(6), 1};
        const ReviewComment second = numberedComment(3, "b.cpp", 2, 2, "y();", "Check y.");
        // The closed comments have the numbers 2 and 4, between and after the open 1 and 3, so a
        // mix-up of ids and list positions would show.
        ReviewComment resolved = numberedComment(2, "a.cpp", 9, 9, "z();", "Done before.");
        resolved.status = ReviewComment::Status::resolved;
        ReviewComment declined = numberedComment(4, "a.cpp", 12, 12, "w();", "Never mind.");
        // A declined comment is listed under "Already resolved" just like a resolved one.
        declined.status = ReviewComment::Status::wontFix;
        const QString prompt = ReviewPrompt::laterRound(
            {{first, placement(State::unchanged, "a.cpp", 1, 1, "x();"), 1, {newReply}},
             {second, placement(State::unchanged, "b.cpp", 2, 2, "y();"), 1, {}}},
            {resolved, declined});
        QVERIFY(
            prompt.startsWith(QLatin1String("Apply the following 2 open code review comments:\n\n1. [C1] ")));
        QVERIFY(
            prompt.contains(QStringLiteral("Check x.\nYou answered “done: Checked.”; it is still open.\n"
                                           "Reply from the reviewer: Not yet: x can be null.\n\n2. [C3] ")));
        // Only the open comments are asked about; C2 and C4 must not turn up in this list.
        QVERIFY(
            prompt.contains(QStringLiteral("\n\nAnswer each of C1, C3 with “done” or “skipped: reason”")));
        QVERIFY(prompt.endsWith(QStringLiteral("\n\nAlready resolved, not to be changed again: C2, C4.")));
        // With nothing open the prompt is empty, even though there is a closed comment that could
        // be named.
        QCOMPARE(ReviewPrompt::laterRound({}, {resolved}), QString());
    }

    // Copying twice: the first copy hands every comment over; the second only the open ones,
    // placed against the files as they are then, and both are recorded as rounds.
    void startingRounds()
    {
        const QString storage = m_dir.filePath(QStringLiteral("store"));
        const ReviewCommentStore store(m_dir.path(), QStringLiteral("main"), storage);
        const QString before =
            QStringLiteral("one();\ntwo();\nint important_value = compute(a, b);\nthree();\n");
        ReviewComment kept{QUuid::createUuid(),
                           "a.cpp",
                           ReviewComment::Origin::diff,
                           3,
                           3,
                           "int important_value = compute(a, b);",
                           "Name it better.",
                           Timestamp(1)};
        // The anchor ties the comment to this exact text and line, which is what the next round
        // compares the changed text with.
        kept.anchor = CommentAnchor::capture(before, 3, 3);
        ReviewComment closed{QUuid::createUuid(), "a.cpp",     ReviewComment::Origin::diff, 1, 1, "one();",
                             "Drop it.",          Timestamp(2)};
        QVERIFY(store.save({kept, closed}).ok);

        // The identity is computed from the same text that is passed, so the round records which
        // version of a.cpp the comments were handed over on.
        const ReviewPrompt::Started first = ReviewPrompt::start(
            store, {{"a.cpp", before}}, {{"a.cpp", CommentAnchor::contentIdentity(before)}});
        QVERIFY2(first.failure.isEmpty(), qPrintable(first.failure));
        QVERIFY(first.round);
        QCOMPARE(first.round->number, 1);
        QCOMPARE(first.round->commentIds.size(), 2);
        QVERIFY(first.prompt.startsWith(
            QLatin1String("Apply the following 2 code review comments:\n\n1. [C1] a.cpp")));
        // Starting a round writes the numbers back to the store. They have to last, because later
        // prompts refer to the same comments as C1 and C2.
        QCOMPARE(store.load().at(0).number, 1); // numbered in the file too

        // Goes through the store and not the local copy, since the next start reads the comments
        // from there.
        QVERIFY(store.update([](QList<ReviewComment> &comments) {
            comments[1].status = ReviewComment::Status::resolved;
            return true;
        }));
        const QString after = QStringLiteral("added();\n") + before;
        // No identities are passed this time, yet the new text must still be recorded under its
        // own identity, as checked further down.
        const ReviewPrompt::Started second = ReviewPrompt::start(store, {{"a.cpp", after}}, {});
        QVERIFY(second.round);
        QCOMPARE(second.round->number, 2);
        // The resolved comment is named in the prompt but is not part of the round.
        QCOMPARE(second.round->commentIds, QList<QUuid>{kept.id});
        QVERIFY2(second.prompt.contains(
                     QStringLiteral("1. [C1] a.cpp (diff line 4) — unchanged; open for 1 round\n```\n"
                                    "int important_value = compute(a, b);\n```\nName it better.")),
                 qPrintable(second.prompt));
        QVERIFY(second.prompt.endsWith(QStringLiteral("not to be changed again: C2.")));

        const ReviewRoundStore::Contents rounds = ReviewRoundStore(store).load();
        QCOMPARE(rounds.rounds.size(), 2);
        // Each round keeps the text it was started on, so both versions can be found again by
        // identity.
        QVERIFY(rounds.texts.contains(CommentAnchor::contentIdentity(before)));
        QVERIFY(rounds.texts.contains(CommentAnchor::contentIdentity(after)));
        // Beside the comments' folder, which holds only the comment file.
        QCOMPARE(QDir(storage).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{store.id() + ".json"});
        // The rounds file must stay out of the storage folder, where the listing above expects the
        // comment file and nothing else.
        QVERIFY(QFileInfo(ReviewRoundStore(store).fileUrl()).absolutePath() != storage);
    }

    // A comment written without an anchor (as by an earlier version) is anchored by its first round
    // to the text it is on, so the next round finds it by a diff where a search could not tell two
    // copies apart.
    void aRoundAnchorsCommentsToTheTextTheyAreOn()
    {
        QString unit;
        for (const char *line : {"above();", "int copy = make_the_value(1);", "use(copy);", "below();"})
            unit += QLatin1String(line) + QLatin1Char('\n');
        const QString text = unit + unit;
        const ReviewCommentStore store(m_dir.path(), QStringLiteral("anchors"),
                                       m_dir.filePath(QStringLiteral("s3")));
        const ReviewComment comment{QUuid::createUuid(),
                                    "a.cpp",
                                    ReviewComment::Origin::diff,
                                    6,
                                    7,
                                    "int copy = make_the_value(1);\nuse(copy);",
                                    "Why a copy?",
                                    Timestamp(1)};
        // Saved without an anchor on purpose; the first start has to fill it in.
        QVERIFY(store.save({comment}).ok);
        QVERIFY(ReviewPrompt::start(store, {{"a.cpp", text}}, {}).round);
        QCOMPARE(store.load().first().anchor.contentIdentity, CommentAnchor::contentIdentity(text));

        // The added line moves the two copies to 3–4 and 7–8. Only 7–8 is right, and the text
        // alone cannot decide it because both copies read the same.
        const ReviewPrompt::Started second = ReviewPrompt::start(store, {{"a.cpp", "added();\n" + text}}, {});
        QVERIFY2(second.prompt.contains(
                     QStringLiteral("1. [C1] a.cpp (diff lines 7–8) — unchanged; open for 1 round")),
                 qPrintable(second.prompt));
    }

    // The window's calls: the review's texts where it shows a file, the work tree's where it does not.
    void aLoadedReviewIsPlacedAndCopied()
    {
        // A folder of its own, because it acts as the opened work tree and must hold the real
        // notes.md.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QFile other(folder.filePath(QStringLiteral("notes.md")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("# Notes\nremember the migration step\n");
        other.close();
        // The review shows a.cpp only, with its text in newText. The comment on notes.md therefore
        // has to be placed by reading the file below openedRootURL.
        LoadedReview review;
        review.context.openedRootURL = folder.path();
        ChangeSetDocument::Entry entry;
        entry.file.path = QStringLiteral("a.cpp");
        entry.newText = QStringLiteral("first();\nsecond();\n");
        review.entries = {entry};
        const QList<ReviewComment> comments{
            ReviewComment{QUuid::createUuid(), "a.cpp", ReviewComment::Origin::diff, 2, 2, "second();",
                          "Why?", Timestamp(1)},
            ReviewComment{QUuid::createUuid(), "notes.md", ReviewComment::Origin::source, 2, 2,
                          "remember the migration step", "When?", Timestamp(2)},
        };
        const ReviewCommentStore store(folder.path(), QStringLiteral("main"),
                                       folder.filePath(QStringLiteral("store")));
        // The start call further down gets no comments as an argument and takes them from the
        // store, so they must be saved first.
        QVERIFY(store.save(comments).ok);

        const QList<Placement> placements = ReviewPrompt::placements(store, review, comments);
        QCOMPARE(placements.size(), 2);
        QCOMPARE(placements.at(0).state, State::unchanged);
        QCOMPARE(placements.at(1).state, State::unchanged);
        QCOMPARE(placements.at(1).current.lines, (RowRange{2, 2}));

        const ReviewPrompt::Started started = ReviewPrompt::start(store, review);
        QVERIFY(started.prompt.startsWith(
            QLatin1String("Apply the following 2 code review comments:\n\n1. [C1] a.cpp")));
        QVERIFY(started.round);
        // Both comments are handed over, but identities are recorded only for the file the review
        // itself shows; notes.md is absent.
        QCOMPARE(started.round->fileIdentities.keys(), QStringList{"a.cpp"});
    }

    void anUnreadableRoundsFileIsKeptAside()
    {
        const ReviewCommentStore store(m_dir.path(), QStringLiteral("kept"),
                                       m_dir.filePath(QStringLiteral("s4")));
        const ReviewRoundStore rounds(store);
        // Nothing has been recorded in this store yet, so the folder is made here before a file
        // can be written into it.
        QVERIFY(QDir().mkpath(QFileInfo(rounds.fileUrl()).absolutePath()));
        QFile file(rounds.fileUrl());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // This is valid JSON of the wrong shape, a string where the rounds should be, so a check
        // for parse errors alone would not catch it.
        file.write("{\"rounds\": \"from another version\"}");
        file.close();
        // Recording has to succeed despite the bad file and start afresh, which leaves exactly one
        // round.
        QVERIFY(rounds.record({QUuid::createUuid()}, {}, {}));
        QCOMPARE(rounds.load().rounds.size(), 1);
        // The old content is looked for beside the new file, under the same name plus an
        // ".unreadable-" ending. The wildcard leaves the rest of that ending open.
        const QStringList kept =
            QDir(QFileInfo(rounds.fileUrl()).absolutePath())
                .entryList({QFileInfo(rounds.fileUrl()).fileName() + QStringLiteral(".unreadable-*")});
        QCOMPARE(kept.size(), 1);
    }

    void nothingToHandOverRecordsNoRound()
    {
        // No comments are saved in this store, so the start call finds nothing to hand over. It
        // must then return an empty prompt without a round and leave the rounds file with none.
        const ReviewCommentStore store(m_dir.path(), QStringLiteral("empty"),
                                       m_dir.filePath(QStringLiteral("s2")));
        const ReviewPrompt::Started started = ReviewPrompt::start(store, {}, {});
        QVERIFY(started.prompt.isEmpty());
        QVERIFY(!started.round);
        QVERIFY(ReviewRoundStore(store).load().rounds.isEmpty());
    }
};

// Runs the slots in the order they are declared, within one process and on one test object, which
// is why m_dir lasts across them. No display is needed.
QTEST_GUILESS_MAIN(TestReviewPrompt)
#include "tst_reviewprompt.moc"
