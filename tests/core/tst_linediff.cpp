/*
 * Checks the unified hunks LineDiff makes from two texts, first against exact expected patches for
 * small cases. Then it makes pairs of random texts, applies each patch to the old text with a
 * small patch reader of its own, and requires the new text back. That reader checks context and
 * removed lines against the old text, so a patch with wrong positions fails instead of passing by
 * luck. The last test feeds a patch to SideBySideDocument and looks up rows by their new line
 * numbers.
 */
#include "documents/linediff.h"
#include "documents/sidebysidedocument.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

namespace {

// The text a patch makes of `old`: each hunk's context and removed lines must be there, in place.
// Empty with `ok` false when the patch does not fit the old text.
QString applied(const QString &old, const QString &patch, bool *ok)
{
    *ok = true;
    QStringList oldLines;
    // Splits the old text but leaves each line feed on its line, so that "b" and "b\n" compare as
    // different. "a\nb" gives "a\n" and "b", and an empty text gives no lines.
    for (qsizetype at = 0; at < old.size();) {
        const qsizetype end = old.indexOf(QLatin1Char('\n'), at);
        const qsizetype next = end < 0 ? old.size() : end + 1;
        oldLines.append(old.mid(at, next - at));
        at = next;
    }
    QString out;
    qsizetype taken = 0; // old lines consumed
    const QStringList lines = patch.split(QLatin1Char('\n'));
    // A count may be left out and then means one line, as in "@@ -1 +1,2 @@". The numbers of the
    // new side are matched but not used, since the new text follows from the lines themselves.
    static const QRegularExpression header(QStringLiteral(R"(^@@ -(\d+)(?:,(\d+))? \+(\d+)(?:,(\d+))? @@$)"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        // The patch ends with a line feed, so split() leaves one empty entry after it that is no
        // patch line.
        if (line.isEmpty() && i == lines.size() - 1)
            break;
        if (const QRegularExpressionMatch match = header.match(line); match.hasMatch()) {
            const qsizetype start = match.captured(1).toLongLong();
            const qsizetype count = match.captured(2).isEmpty() ? 1 : match.captured(2).toLongLong();
            const qsizetype first = count == 0 ? start : start - 1; // an empty side names the line before
            while (taken < first && taken < oldLines.size())
                out += oldLines.at(taken++);
            continue;
        }
        // "\ No newline at end of file" takes the line end the line before was given here.
        if (line.startsWith(QLatin1Char('\\'))) {
            // Only an added line has to be cut here. A removed line never reached `out`, and a
            // context line was already copied without its line end.
            if (out.endsWith(QLatin1Char('\n')) && lines.at(i - 1).startsWith(QLatin1Char('+')))
                out.chop(1);
            continue;
        }
        const QChar marker = line.at(0);
        const QString text = line.mid(1) + QLatin1Char('\n');
        if (marker == QLatin1Char('+')) {
            out += text;
            continue;
        }
        const bool noEnd = i + 1 < lines.size() && lines.at(i + 1).startsWith(QLatin1Char('\\'));
        const QString expected = noEnd ? line.mid(1) : text;
        if (taken >= oldLines.size() || oldLines.at(taken) != expected) {
            *ok = false;
            return {};
        }
        // Context and removed lines both use up an old line, but only context goes on into the new
        // text.
        ++taken;
        if (marker == QLatin1Char(' '))
            out += expected;
    }
    // What follows the last hunk is unchanged and in no hunk.
    while (taken < oldLines.size())
        out += oldLines.at(taken++);
    return out;
}

} // namespace

class TestLineDiff : public QObject {
    Q_OBJECT

private slots:
    void hunks_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("expected");
        QTest::newRow("same lines") << "a\nb\n"
                                    << "a\nb\n"
                                    << "";
        QTest::newRow("both empty") << ""
                                    << ""
                                    << "";
        QTest::newRow("one line changed") << "a\nb\nc\n"
                                          << "a\nB\nc\n"
                                          << "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n";
        QTest::newRow("a line added at the end") << "a\n"
                                                 << "a\nb\n"
                                                 << "@@ -1 +1,2 @@\n a\n+b\n";
        QTest::newRow("a new file") << ""
                                    << "x\ny\n"
                                    << "@@ -0,0 +1,2 @@\n+x\n+y\n";
        QTest::newRow("every line removed") << "x\n"
                                            << ""
                                            << "@@ -1 +0,0 @@\n-x\n";
        QTest::newRow("the line end of the last line gone")
            << "a\nb\n"
            << "a\nb"
            << "@@ -1,2 +1,2 @@\n a\n-b\n+b\n\\ No newline at end of file\n";
        // The carriage return belongs to the line's text, so a change of line ends alone shows as
        // a removed and an added line.
        QTest::newRow("CR LF is another line") << "a\r\nb\n"
                                               << "a\nb\n"
                                               << "@@ -1,2 +1,2 @@\n-a\r\n+a\n b\n";
        QTest::newRow("far apart changes make two hunks")
            << "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n"
            << "one\n2\n3\n4\n5\n6\n7\n8\n9\nten\n"
            << "@@ -1,4 +1,4 @@\n-1\n+one\n 2\n 3\n 4\n@@ -7,4 +7,4 @@\n 7\n 8\n 9\n-10\n+ten\n";
        QTest::newRow("near changes share a hunk")
            << "1\n2\n3\n4\n5\n6\n7\n8\n"
            << "one\n2\n3\n4\n5\n6\n7\neight\n"
            << "@@ -1,8 +1,8 @@\n-1\n+one\n 2\n 3\n 4\n 5\n 6\n 7\n-8\n+eight\n";
    }

    void hunks()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, expected);
        QCOMPARE(LineDiff::unifiedHunks(before, after), expected);
    }

    // Whatever the texts, the patch turns the old one into the new one, also where the search for
    // the shortest edit gives up.
    void patchesMakeTheNewText_data()
    {
        QTest::addColumn<int>("maxEdits");
        // The random texts have at most 11 lines each, so even replacing everything takes no more
        // than 22 removed and added lines, far below this limit.
        QTest::newRow("shortest edit") << 4000;
        QTest::newRow("beyond the edit limit") << 3;
    }

    void patchesMakeTheNewText()
    {
        QFETCH(int, maxEdits);
        // A fixed seed gives the same texts in each run, so a failure can be repeated.
        QRandomGenerator random(31);
        // So few words make lines repeat within a text, which gives the diff several possible
        // matches. The empty one makes blank lines.
        const QStringList words{"alpha", "beta", "gamma", "", "  delta", "beta"};
        for (int round = 0; round < 300; ++round) {
            const auto text = [&] {
                QString made;
                const int lines = int(random.bounded(12));
                for (int i = 0; i < lines; ++i)
                    made += words.at(random.bounded(int(words.size()))) + QLatin1Char('\n');
                // About one text in four loses its last line feed, to bring in the marker for a
                // missing line end.
                if (random.bounded(4) == 0 && made.endsWith(QLatin1Char('\n')))
                    made.chop(1);
                return made;
            };
            const QString before = text();
            const QString after = text();
            const QString patch = LineDiff::unifiedHunks(before, after, 3, maxEdits);
            bool ok = false;
            // An empty patch claims that the texts are equal, so the old text itself must then
            // match the new one. `ok` stays false in that case and is not looked at.
            const QString result = patch.isEmpty() ? before : applied(before, patch, &ok);
            if (!patch.isEmpty())
                QVERIFY2(ok, qPrintable(patch));
            QCOMPARE(result, after);
        }
    }

    // The review document reads such a patch as one of git's: the new lines are numbered as in
    // the new text.
    void theDocumentReadsIt()
    {
        const QString before = QStringLiteral("a\nb\nc\nd\ne\nf\ng\nh\n");
        const QString after = QStringLiteral("a\nb\nc\nD\ne\nf\ng\nh\ni\n");
        ChangeSetDocument::Entry entry;
        entry.file.path = QStringLiteral("x.txt");
        entry.file.url = QStringLiteral("/r/x.txt");
        entry.body = LineDiff::unifiedHunks(before, after);
        entry.oldText = before;
        entry.newText = after;
        const SideBySideDocument document = SideBySideDocument::build({entry}, {}, DiffLayoutMode::split);
        QVERIFY(document.rowRange({4, 4}, QStringLiteral("x.txt")));
        QVERIFY(document.rowRange({9, 9}, QStringLiteral("x.txt")));
        // The QVERIFY above leaves the test when there is no such row, so the optional is not read
        // while empty.
        const RowRange row = *document.rowRange({4, 4}, QStringLiteral("x.txt"));
        // Rows count from one, while `kinds` is indexed from zero.
        QCOMPARE(document.column(Side::right).kinds.at(row.first - 1), SideBySideDocument::RowKind::addition);
    }
};

QTEST_GUILESS_MAIN(TestLineDiff)
#include "tst_linediff.moc"
