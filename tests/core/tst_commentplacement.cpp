/*
 * Checks where a comment on lines of a.cpp ends up once the files have changed. The table-driven
 * test anchors a comment on an old text, hands locate the texts as they are now and compares the
 * state, path, line range and counts it gets back. Several situations appear twice: once with the
 * written text handed in, so that it can be diffed, and once without it, when the quoted lines
 * have to be searched for. The remaining tests cover how locateAll picks the written text by its
 * identity, and what an anchor holds: a content hash and the lines around the range.
 */
#include "comments/commentanchor.h"
#include "review/commentplacement.h"

#include <QTest>

using CommentPlacement::Place;
using CommentPlacement::Placement;
using CommentPlacement::State;

namespace {

QString numbered(int first, int last, const QString &prefix = QStringLiteral("statement"))
{
    QStringList lines;
    for (int line = first; line <= last; ++line)
        lines.append(QStringLiteral("%1 number %2;").arg(prefix).arg(line));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// A comment on lines of `text`, anchored as the window anchors one.
ReviewComment commentOn(const QString &path, const QString &text, qint64 start, qint64 end)
{
    // The fields are filled by position, so this order has to follow the declaration of
    // ReviewComment.
    ReviewComment comment{QUuid::createUuid(),
                          path,
                          ReviewComment::Origin::diff,
                          start,
                          end,
                          CommentAnchor::quotedLines(text, start, end),
                          QStringLiteral("Fix this."),
                          Timestamp(1)};
    // Taken from the same text and range as the quoted code above. The identity stored here is the
    // key under which locateAll looks for the written text, so an anchor captured from another
    // text would not lead back to this one.
    comment.anchor = CommentAnchor::capture(text, start, end);
    return comment;
}

} // namespace

// Lets a State travel through a test column, which stores its values by Qt meta type. The macro
// specialises a Qt template, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(CommentPlacement::State)

class TestCommentPlacement : public QObject {
    Q_OBJECT

private slots:
    void locating_data()
    {
        QTest::addColumn<QString>("before");    // a.cpp when the comment was written
        QTest::addColumn<QString>("after");     // a.cpp now; "-" when it is gone
        QTest::addColumn<QString>("otherFile"); // b.cpp now, if any
        // Start and end count lines of the old text from 1, both inclusive. The expected first and
        // last count the same way in the text of the expected path.
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<bool>("diffKnown"); // the text it was written on is handed in
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        // How many commented lines are no longer there as written. Changed white space counts as
        // 0, and a removed comment counts its whole range.
        QTest::addColumn<int>("edited");
        QTest::addColumn<int>("candidates");

        const QString base = numbered(1, 10);
        const QString inserted = numbered(1, 3, QStringLiteral("added")) + base;
        QTest::newRow("untouched") << base << base << QString() << 4 << 6 << false << State::unchanged
                                   << "a.cpp" << 4 << 6 << 0 << 0;
        QTest::newRow("lines inserted above move it down (diff)")
            << base << inserted << QString() << 4 << 6 << true << State::unchanged << "a.cpp" << 7 << 9 << 0
            << 0;
        QTest::newRow("lines inserted above move it down (search)")
            << base << inserted << QString() << 4 << 6 << false << State::unchanged << "a.cpp" << 7 << 9 << 0
            << 0;

        QString editedText = base;
        editedText.replace(QStringLiteral("statement number 5;"), QStringLiteral("statement number five;"));
        QTest::newRow("a line edited inside its range (diff)")
            << base << editedText << QString() << 4 << 6 << true << State::edited << "a.cpp" << 4 << 6 << 1
            << 0;
        QTest::newRow("a line edited inside its range (search)")
            << base << QString(inserted).replace(QStringLiteral("statement number 5;"), QStringLiteral("x"))
            << QString() << 4 << 6 << false << State::edited << "a.cpp" << 7 << 9 << 1 << 0;

        QString reindented = base;
        reindented.replace(QStringLiteral("statement number 5;"),
                           QStringLiteral("    statement  number 5 ;"));
        QTest::newRow("white space changed") << base << reindented << QString() << 4 << 6 << true
                                             << State::reformatted << "a.cpp" << 4 << 6 << 0 << 0;
        QString crlf = base;
        crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        QTest::newRow("line ends changed") << base << crlf << QString() << 4 << 6 << false << State::unchanged
                                           << "a.cpp" << 4 << 6 << 0 << 0;

        // The same three lines twice; the comment is on the second copy, and the first is edited
        // away while lines are added above. The diff knows which copy is which; a search alone
        // cannot tell and says so.
        const QString twice = numbered(1, 2) + numbered(3, 5, QStringLiteral("copy")) + numbered(6, 7)
                              + numbered(3, 5, QStringLiteral("copy")) + numbered(11, 12);
        const QString twiceLater = numbered(1, 1, QStringLiteral("added")) + numbered(1, 2)
                                   + numbered(3, 5, QStringLiteral("copy")) + numbered(6, 7)
                                   + numbered(3, 5, QStringLiteral("copy")) + numbered(11, 12);
        QTest::newRow("duplicated lines: the diff decides")
            << twice << twiceLater << QString() << 8 << 10 << true << State::unchanged << "a.cpp" << 9 << 11
            << 0 << 0;
        const QString secondCopyGone = numbered(1, 1, QStringLiteral("added")) + numbered(1, 2)
                                       + numbered(3, 5, QStringLiteral("copy")) + numbered(6, 7)
                                       + numbered(11, 12);
        QTest::newRow("duplicated lines: the diff knows the commented copy went")
            << twice << secondCopyGone << QString() << 8 << 10 << true << State::removed << "a.cpp" << 9 << 9
            << 3 << 0;
        QTest::newRow("duplicated lines: a search tells copies apart by the lines around them")
            << twice << twiceLater << QString() << 8 << 10 << false << State::unchanged << "a.cpp" << 9 << 11
            << 0 << 0;
        // Two copies with the same lines around them too.
        const QString unit = numbered(1, 3, QStringLiteral("above")) + numbered(3, 5, QStringLiteral("copy"))
                             + numbered(1, 3, QStringLiteral("below"));
        // A unit has nine lines with its copy on 4 to 6, so the second copy is on 13 to 15. Both
        // copies have the same three lines above and below, which is as far as an anchor reaches.
        const QString unitTwice = unit + unit;
        const QString unitTwiceLater = QStringLiteral("added line;\n") + unitTwice;
        QTest::newRow("duplicated lines: a search alone is ambiguous")
            << unitTwice << unitTwiceLater << QString() << 13 << 15 << false << State::ambiguous << "a.cpp"
            << 14 << 16 << 0 << 2;
        QTest::newRow("duplicated lines: the diff decides where a search cannot")
            << unitTwice << unitTwiceLater << QString() << 13 << 15 << true << State::unchanged << "a.cpp"
            << 14 << 16 << 0 << 0;

        const QString withoutBlock = numbered(1, 3) + numbered(7, 10);
        const QString newFile = QStringLiteral("// moved here\n") + numbered(4, 6);
        QTest::newRow("block moved to a new file (diff)") << base << withoutBlock << newFile << 4 << 6 << true
                                                          << State::moved << "b.cpp" << 2 << 4 << 0 << 0;
        QTest::newRow("block moved to a new file (search)")
            << base << withoutBlock << newFile << 4 << 6 << false << State::moved << "b.cpp" << 2 << 4 << 0
            << 0;
        // With no text left to point into, the placement keeps the path and lines the comment was
        // written on.
        QTest::newRow("file deleted") << base << QStringLiteral("-") << QString() << 4 << 6 << true
                                      << State::removed << "a.cpp" << 4 << 6 << 3 << 0;
        QTest::newRow("file deleted, block in a new file")
            << base << QStringLiteral("-") << newFile << 4 << 6 << false << State::moved << "b.cpp" << 2 << 4
            << 0 << 0;

        // "}" has no letters or digits: it is found by the diff, but never searched for.
        const QString braces = QStringLiteral("a\n}\nb\n");
        const QString bracesLater = QStringLiteral("new\nnew\na\n}\nb\n");
        QTest::newRow("short text found by the diff") << braces << bracesLater << QString() << 2 << 2 << true
                                                      << State::unchanged << "a.cpp" << 4 << 4 << 0 << 0;
        QTest::newRow("short text is not searched for")
            << QStringLiteral("}\n") << QStringLiteral("new\n}\n") << QString() << 1 << 1 << false
            << State::removed << "a.cpp" << 1 << 1 << 1 << 0;

        QString partlyDeleted = base;
        partlyDeleted.remove(QStringLiteral("statement number 5;\nstatement number 6;\n"));
        QTest::newRow("range partly deleted") << base << partlyDeleted << QString() << 4 << 7 << true
                                              << State::edited << "a.cpp" << 4 << 5 << 2 << 0;
        QString allDeleted = base;
        allDeleted.remove(QStringLiteral("statement number 4;\nstatement number 5;\n"));
        QTest::newRow("range wholly deleted") << base << allDeleted << QString() << 4 << 5 << true
                                              << State::removed << "a.cpp" << 4 << 4 << 2 << 0;
    }

    void locating()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, otherFile);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(bool, diffKnown);

        const ReviewComment comment = commentOn(QStringLiteral("a.cpp"), before, start, end);
        CommentPlacement::CurrentTexts current;
        // A deleted file is one missing from the map. An empty string would instead mean a file
        // that exists and has no text.
        if (after != QLatin1String("-"))
            current.insert(QStringLiteral("a.cpp"), after);
        if (!otherFile.isEmpty())
            current.insert(QStringLiteral("b.cpp"), otherFile);
        const Placement placement = CommentPlacement::locate(
            comment, current, diffKnown ? std::optional<QString>(before) : std::nullopt);

        QTEST(placement.state, "state");
        QTEST(placement.current.filePath, "path");
        QTEST(placement.current.lines.first, "first");
        QTEST(placement.current.lines.last, "last");
        QTEST(placement.editedLines, "edited");
        // The cast is needed because QTEST compares with the column's exact type, and size() is
        // wider than int.
        QTEST(int(placement.candidates.size()), "candidates");
        // The written range is reported unchanged whatever became of the lines.
        QCOMPARE(placement.original, (RowRange{start, end}));
        QCOMPARE(placement.totalLines, end - start + 1);
        // For the row with changed line ends this also means that the current text carries no
        // carriage returns, as the comment's code was quoted from a text without them.
        if (placement.state == State::unchanged)
            QCOMPARE(placement.currentText, comment.codeText);
        if (placement.state == State::removed)
            QVERIFY(placement.currentText.isEmpty());
    }

    void locateAllLooksUpTheWrittenTextByIdentity()
    {
        const QString unit = numbered(1, 3, QStringLiteral("above")) + numbered(3, 5, QStringLiteral("copy"))
                             + numbered(1, 3, QStringLiteral("below"));
        const QString twice = unit + unit;
        const QString later = numbered(1, 1, QStringLiteral("added")) + twice;
        const ReviewComment comment = commentOn(QStringLiteral("a.cpp"), twice, 13, 15);
        const CommentPlacement::CurrentTexts current{{QStringLiteral("a.cpp"), later}};
        const QList<Placement> known =
            CommentPlacement::locateAll({comment}, current, {{comment.anchor.contentIdentity, twice}});
        QCOMPARE(known.size(), 1);
        QCOMPARE(known.first().state, State::unchanged);
        QCOMPARE(known.first().current.lines, (RowRange{14, 16}));
        const QList<Placement> unknown = CommentPlacement::locateAll({comment}, current);
        QCOMPARE(unknown.first().state, State::ambiguous);
    }

    // Git hashes a short header with the byte count before the content, so a plain hash of the
    // text would not match. The string also has to be hashed as its UTF-8 bytes, not as the UTF-16
    // held in memory.
    void contentIdentityIsTheGitBlobName()
    {
        // `printf 'hello\n' | git hash-object --stdin`
        QCOMPARE(CommentAnchor::contentIdentity(QStringView(u"hello\n")),
                 QStringLiteral("ce013625030ba8dba906f756967f9e9ca394464a"));
    }

    void anchorKeepsThreeLinesEachSide_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("middle") << 5 << 5 << QStringList{"l2", "l3", "l4"} << QStringList{"l6", "l7", "l8"};
        QTest::newRow("top") << 1 << 2 << QStringList{} << QStringList{"l3", "l4", "l5"};
        // Splitting the text at its line ends leaves an empty piece after l9. It is not a line and
        // must not turn up in the lines after the range.
        QTest::newRow("bottom, no line after the last line end")
            << 8 << 9 << QStringList{"l5", "l6", "l7"} << QStringList{};
    }

    void anchorKeepsThreeLinesEachSide()
    {
        QFETCH(int, start);
        QFETCH(int, end);
        const QString text = QStringLiteral("l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\n");
        const ReviewComment::Anchor anchor = CommentAnchor::capture(text, start, end);
        QTEST(anchor.linesBefore, "before");
        QTEST(anchor.linesAfter, "after");
    }
};

QTEST_GUILESS_MAIN(TestCommentPlacement)
#include "tst_commentplacement.moc"
