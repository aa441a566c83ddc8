// The window's side of following a branch: the reader's place across a rebuilt document, the
// status texts and the comments whose lines changed. The refresh's own logic is tested in core
// (tst_entryreuse, tst_reviewedfiles).
#include "changesetfixtures.h"
#include "review/comments/documentcomments.h"
#include "review/loading/followstatus.h"
#include "review/readingplace.h"

#include <QtTest>

namespace {

using ChangeSetFixtures::entry;
using ChangeSetFixtures::withNewText;
using Entry = ChangeSetDocument::Entry;

// The patch of a new file of the given lines.
QString addedFilePatch(const QStringList &lines)
{
    // The count in the header has to equal the number of "+" lines appended below. For the lines
    // "f 1" and "f 2" the result is "@@ -0,0 +1,2 @@", then "+f 1" and "+f 2".
    QString patch = QStringLiteral("@@ -0,0 +1,%1 @@\n").arg(lines.size());
    for (const QString &line : lines)
        patch += QLatin1Char('+') + line + QLatin1Char('\n');
    return patch;
}

// Both ends are included, so numbered("a", 1, 10) gives the ten lines "a 1" to "a 10". Counting
// from 1 makes the number in a text equal to its line number in the file, which the expectations
// below lean on.
QStringList numbered(const QString &prefix, int first, int last)
{
    QStringList lines;
    for (int i = first; i <= last; ++i)
        lines.append(QStringLiteral("%1 %2").arg(prefix).arg(i));
    return lines;
}

SideBySideDocument documentOf(const QList<Entry> &entries, DiffLayoutMode layout = DiffLayoutMode::unified,
                              const QSet<QString> &collapsed = {})
{
    return SideBySideDocument::build(entries, collapsed, layout);
}

// The row showing the right-hand text in the section of the path.
int rowOf(const SideBySideDocument &document, const QString &path, const QString &text)
{
    // The path has to be in the document: the section is dereferenced without a test.
    const auto section = document.sectionForPath(path);
    const QStringList rows = document.column(Side::right).text.split(QLatin1Char('\n'));
    // Rows count from 1 and the list from 0, hence row - 1. Staying within the section keeps an
    // equal text in another file from matching; a text that is not there gives -1.
    for (int row = section->headerLine; row <= section->endLine; ++row) {
        if (rows.value(row - 1) == text)
            return row;
    }
    return -1;
}

ReviewComment comment(const QString &path, qint64 start, qint64 end, const QString &codeText)
{
    ReviewComment result;
    // The id is what the flagged set is compared by, so each comment needs its own.
    result.id = QUuid::createUuid();
    result.filePath = path;
    result.startLine = start;
    result.endLine = end;
    result.codeText = codeText;
    result.body = QStringLiteral("note");
    return result;
}

} // namespace

// Needed for FollowStatus to be a test column. The macro has to stand at global scope, outside the
// namespace above.
Q_DECLARE_METATYPE(FollowStatus)

class TestReviewRefresh : public QObject {
    Q_OBJECT

private slots:
    void readingPlaceIsFoundAgain_data()
    {
        // The mode travels as an int, which the meta-type system knows by itself, and is cast back
        // in the test.
        QTest::addColumn<int>("layout");
        QTest::newRow("unified") << int(DiffLayoutMode::unified);
        QTest::newRow("split") << int(DiffLayoutMode::split);
    }

    void readingPlaceIsFoundAgain()
    {
        QFETCH(int, layout);
        const auto mode = DiffLayoutMode(layout);
        const QStringList lines = numbered("f", 1, 40);
        // f.txt stands between two others, so that a neighbour is left on either side when it
        // disappears.
        const QList<Entry> before{entry("a.txt", addedFilePatch(numbered("a", 1, 10))),
                                  entry("f.txt", addedFilePatch(lines)),
                                  entry("z.txt", addedFilePatch(numbered("z", 1, 5)))};
        const SideBySideDocument old = documentOf(before, mode);
        const int top = rowOf(old, "f.txt", "f 20");
        const std::optional<ReadingPlace> place = ReadingPlace::capture(old, top);
        QVERIFY(place);
        QCOMPARE(place->path, QStringLiteral("f.txt"));
        QCOMPARE(place->newLine, 20);

        // Nothing changed: the same row.
        QCOMPARE(place->row(old), top);

        // Lines inserted above it, in its own file and in the file before: the same text.
        QStringList inserted = lines;
        // Both go in after "f 3", the second ahead of the first: "f 3", "new two", "new one", "f
        // 4". Line "f 20" thereby moves from 20 to 22, so a lookup by line number alone would land
        // on "f 18".
        inserted.insert(3, QStringLiteral("new one"));
        inserted.insert(3, QStringLiteral("new two"));
        const SideBySideDocument grown = documentOf({entry("a.txt", addedFilePatch(numbered("a", 1, 30))),
                                                     entry("f.txt", addedFilePatch(inserted)), before.at(2)},
                                                    mode);
        QCOMPARE(place->row(grown), rowOf(grown, "f.txt", "f 20"));

        // Its line and the next removed: the first remembered line still there.
        QStringList removed = lines;
        // Index 19 is "f 20". Once it is gone, "f 21" has moved to index 19, so the same call
        // again removes that one and leaves "f 22" as the first survivor.
        removed.removeAt(19);
        removed.removeAt(19);
        const SideBySideDocument shrunk =
            documentOf({before.at(0), entry("f.txt", addedFilePatch(removed)), before.at(2)}, mode);
        QCOMPARE(place->row(shrunk), rowOf(shrunk, "f.txt", "f 22"));

        // Rewritten beyond recognition: the same line number.
        const SideBySideDocument rewritten = documentOf(
            {before.at(0), entry("f.txt", addedFilePatch(numbered("g", 1, 40))), before.at(2)}, mode);
        // No "f" text is left to match, so the remembered line number 20 decides.
        QCOMPARE(place->row(rewritten), rowOf(rewritten, "f.txt", "g 20"));

        // Collapsed: its header. Gone: the next file's header, else the previous one's.
        const SideBySideDocument collapsed = documentOf(before, mode, {"f.txt"});
        QCOMPARE(place->row(collapsed), collapsed.sectionForPath("f.txt")->headerLine);
        const SideBySideDocument gone = documentOf({before.at(0), before.at(2)}, mode);
        QCOMPARE(place->row(gone), gone.sectionForPath("z.txt")->headerLine);
        const SideBySideDocument onlyFirst = documentOf({before.at(0)}, mode);
        QCOMPARE(place->row(onlyFirst), onlyFirst.sectionForPath("a.txt")->headerLine);
        // row() may fall back to another file, as just above, while rowInSameFile() has no answer
        // once f.txt is gone.
        QVERIFY(!place->rowInSameFile(onlyFirst));

        // A header row stays that header row.
        const int header = old.sectionForPath("f.txt")->headerLine;
        // The row right under the file header has no line of its own to be found by. What counts
        // is its distance of 1 from the header, although the header itself has moved down in the
        // grown document.
        QCOMPARE(ReadingPlace::capture(old, header + 1)->row(grown),
                 grown.sectionForPath("f.txt")->headerLine + 1);
    }

    void rowsOfASelectionMoveWithTheirLines()
    {
        const QList<Entry> before{entry("f.txt", addedFilePatch(numbered("f", 1, 20)))};
        QStringList inserted = numbered("f", 1, 20);
        inserted.prepend(QStringLiteral("first"));
        const SideBySideDocument old = documentOf(before);
        const SideBySideDocument now = documentOf({entry("f.txt", addedFilePatch(inserted))});
        const int start = rowOf(old, "f.txt", "f 5");
        // The range covers "f 5" to "f 7", both ends included. With one line put in front, each
        // end has to move with its own text.
        const auto moved = ReadingPlace::mapRows(old, now, {start, start + 2});
        QCOMPARE(moved, (RowRange{rowOf(now, "f.txt", "f 5"), rowOf(now, "f.txt", "f 7")}));
        QCOMPARE(DocumentComments::rowsText(now, *moved), QStringLiteral("f 5\nf 6\nf 7"));
        // The same patch under another path: equal text is not enough, because rows are mapped
        // within their own file.
        QVERIFY(
            !ReadingPlace::mapRows(old, documentOf({entry("g.txt", before.first().body)}), {start, start}));
    }

    void followStatusTexts_data()
    {
        QTest::addColumn<FollowStatus>("status");
        QTest::addColumn<QString>("text");
        // The test passes this same fixed moment to text(), so the ages come out alike on every
        // run.
        const QDateTime now = QDateTime(QDate(2024, 5, 1), QTime(12, 0, 0));
        QTest::newRow("nothing changed yet") << FollowStatus{} << "Following the branch";
        // In order, the fields are paused, changes waiting, the text about the files and the time
        // of the update. A default status has no changes to tell of and gets the general text.
        QTest::newRow("changed") << FollowStatus{false, false, "3 files changed", now.addSecs(-2)}
                                 << "3 files changed \u00B7 updated 2 s ago";
        QTest::newRow("just now") << FollowStatus{false, false, "1 file changed", now}
                                  << "1 file changed \u00B7 updated just now";
        // 185 s are 3 min 5 s; the age is cut down to whole minutes.
        QTest::newRow("minutes") << FollowStatus{false, false, "2 files changed", now.addSecs(-185)}
                                 << "2 files changed \u00B7 updated 3 min ago";
        // Pausing replaces the file count but keeps the age, here 7200 s as 2 h. With changes
        // waiting, as in the next row, the age goes too.
        QTest::newRow("paused") << FollowStatus{true, false, "2 files changed", now.addSecs(-7200)}
                                << "Paused \u00B7 updated 2 h ago";
        QTest::newRow("paused with changes")
            << FollowStatus{true, true, "2 files changed", now} << "Paused \u00B7 changes waiting";
    }

    void followStatusTexts()
    {
        QFETCH(FollowStatus, status);
        QFETCH(QString, text);
        QCOMPARE(status.text(QDateTime(QDate(2024, 5, 1), QTime(12, 0, 0))), text);
        QCOMPARE(FollowStatus::changedFilesText(1), QStringLiteral("1 file changed"));
        QCOMPARE(FollowStatus::changedFilesText(12), QStringLiteral("12 files changed"));
    }

    void commentsWithChangedLines_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<QString>("codeText");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("newText");
        const QString lf = QStringLiteral("one\ntwo\nthree\nfour\n");
        QTest::newRow("same lines") << qint64(2) << qint64(3) << "two\nthree" << false << lf;
        QTest::newRow("deleted lines between them")
            << qint64(2) << qint64(3) << "two\nold\nthree" << false << lf;
        QTest::newRow("a header row before them")
            << qint64(2) << qint64(2) << "\u25BE f.txt\ntwo" << false << lf;
        QTest::newRow("a line rewritten") << qint64(2) << qint64(3) << "two\n3" << true << lf;
        QTest::newRow("lines gone") << qint64(4) << qint64(9) << "four" << true << lf;
        // A line end is no part of a line: quotes and files read alike whichever they use.
        QTest::newRow("CR LF lines quoted without their CRs")
            << qint64(2) << qint64(3) << "two\nthree" << false << "one\r\ntwo\r\nthree\r\nfour\r\n";
        QTest::newRow("a quote with CR LF line ends")
            << qint64(2) << qint64(3) << "two\r\nthree" << false << lf;
    }

    void commentsWithChangedLines()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(QString, codeText);
        QFETCH(bool, changed);
        QFETCH(QString, newText);
        // Only f.txt gets a new text to compare quotes with; the second entry has none.
        const QList<Entry> entries{withNewText(entry("f.txt", "@@"), newText),
                                   entry("untexted.bin", "Binary files differ")};
        const ReviewComment onLines = comment("f.txt", start, end, codeText);
        // This comment and the next can't be judged, one for want of a text and the other because
        // its file is not among the entries. Neither may be reported as changed.
        const ReviewComment unjudged = comment("untexted.bin", 1, 1, "whatever");
        const ReviewComment elsewhere = comment("not-in-review.txt", 1, 1, "whatever");
        const QSet<QUuid> flagged =
            DocumentComments::commentsWithChangedLines(entries, {onLines, unjudged, elsewhere});
        // Comparing whole sets also catches a flag on one of the two comments that can't be
        // judged.
        QCOMPARE(flagged, changed ? QSet<QUuid>{onLines.id} : QSet<QUuid>{});
    }
};

// Documents and texts need no widgets, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestReviewRefresh)
#include "tst_reviewrefresh.moc"
