// A review made from the patches that ignore whitespace: which files are whitespace only, and the
// rows and line numbers of the others.
#include "changesetfixtures.h"
#include "documents/documententries.h"
#include "documents/sidebysidedocument.h"
#include "git/gitchangeset.h"
#include "review/loadedreview.h"
#include "review/reviewedfiles.h"
#include "scratchrepository.h"

#include <QTest>

using Entry = ChangeSetDocument::Entry;
using Document = SideBySideDocument;

namespace {

// A section's content rows as "kind old new" joined by " | ": kind c(ontext), a(ddition),
// d(eletion), f(iller) or h(unk break), a missing number as "-". The left column's numbers in the
// unified layout, both columns' in the split one.
QString rowsOf(const Document &document, const Document::Section &section)
{
    const auto letter = [](Document::RowKind kind) {
        switch (kind) {
        case Document::RowKind::context:
            return u'c';
        case Document::RowKind::addition:
            return u'a';
        case Document::RowKind::deletion:
            return u'd';
        case Document::RowKind::filler:
            return u'f';
        case Document::RowKind::hunkBreak:
            return u'h';
        // Blank rows are skipped before this is called. Another unexpected kind gives "?", which
        // no expected row contains, so the comparison fails visibly.
        default:
            return u'?';
        }
    };
    const auto number = [](const std::optional<int> &line) {
        return line ? QString::number(*line) : QStringLiteral("-");
    };
    QStringList rows;
    // Document rows count from 1 and endLine is included, while the column lists count from 0,
    // hence the row - 1 below.
    for (int row = section.headerLine + Document::headerRowCount; row <= section.endLine; ++row) {
        const qsizetype i = row - 1;
        const Document::RowKind right = document.column(Side::right).kinds.at(i);
        if (right == Document::RowKind::blank)
            continue;
        // The split layout has a kind on each side, so a changed line reads "da 4 4" in one row.
        // The unified layout needs one letter and shows the same change as "d 4 -" and "a - 4".
        QString text = document.layout == DiffLayoutMode::split
                           ? QString(letter(document.column(Side::left).kinds.at(i))) + letter(right)
                           : QString(letter(right));
        rows.append(text + u' ' + number(document.column(Side::left).fileLines.at(i)) + u' '
                    + number(document.column(Side::right).fileLines.at(i)));
    }
    return rows.join(QStringLiteral(" | "));
}

} // namespace

// Each test commits one version to a scratch repository and leaves the next one uncommitted, so
// the real git patches are read, not prepared ones.
class TestWhitespaceReview : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { ScratchRepository::isolateGitConfiguration(); }
    void rowsAndLineMaps_data();
    void rowsAndLineMaps();
    void onlyTheChoiceChangesTheDocumentIdentity();
};

void TestWhitespaceReview::rowsAndLineMaps_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("ignoresWhitespace");
    // The layout travels as a plain int and is cast back to DiffLayoutMode where the document is
    // built.
    QTest::addColumn<int>("layout");
    QTest::addColumn<bool>("whitespaceOnly");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<int>("additions");
    QTest::addColumn<int>("deletions");

    const int unified = int(DiffLayoutMode::unified);
    const int split = int(DiffLayoutMode::split);
    const QByteArray indented = "a\n  b\n\tc\nd\n";
    const QByteArray reindented = "a\nb\n    c\nd  \n";
    QTest::newRow("whitespace only, ignored")
        << QByteArray("a\nb\nc\nd\n") << reindented << true << unified << true << QString() << 0 << 0;
    QTest::newRow("whitespace only, shown")
        << indented << reindented << false << unified << false
        << "c 1 1 | d 2 - | d 3 - | d 4 - | a - 2 | a - 3 | a - 4" << 3 << 3;
    // The carriage return before each line end counts as whitespace, so the file has no rows left.
    QTest::newRow("line ends only, ignored")
        << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n") << true << unified << true << QString() << 0 << 0;
    QTest::newRow("mixed, ignored: only the real edit, numbers of both versions")
        << indented << QByteArray("a\nb\n    c\nD\n") << true << unified << false
        << "c 1 1 | c 2 2 | c 3 3 | d 4 - | a - 4" << 1 << 1;
    QTest::newRow("mixed, ignored, split") << indented << QByteArray("a\nb\n    c\nD\n") << true << split
                                           << false << "cc 1 1 | cc 2 2 | cc 3 3 | da 4 4" << 1 << 1;
    // The line stays a change because 1 became 2. Its two extra leading spaces must then get no
    // mark of their own, which the check of the changed words tests.
    QTest::newRow("a word and its indentation changed, ignored")
        << QByteArray("a\n  x = 1;\n") << QByteArray("a\n    x = 2;\n") << true << split << false
        << "cc 1 1 | da 2 2" << 1 << 1;
    QTest::newRow("mixed with a line added, ignored")
        << indented << QByteArray("a\nb\nnew\n    c\nd  \n") << true << unified << false
        << "c 1 1 | c 2 2 | a - 3 | c 3 4 | c 4 5" << 1 << 0;
    // Ignoring whitespace covers differences within a line. A whole new empty line is still an
    // addition, so the file is not whitespace only.
    QTest::newRow("a blank line added is no whitespace change")
        << indented << QByteArray("a\n  b\n\n\tc\nd\n") << true << unified << false
        << "c 1 1 | c 2 2 | a - 3 | c 3 4 | c 4 5" << 1 << 0;
}

void TestWhitespaceReview::rowsAndLineMaps()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(bool, ignoresWhitespace);
    QFETCH(int, layout);
    QFETCH(bool, whitespaceOnly);
    QFETCH(QString, rows);
    QFETCH(int, additions);
    QFETCH(int, deletions);

    ScratchRepository repository;
    repository.writeFile("file.txt", before);
    repository.writeFile("other.txt", "one\n");
    repository.commitAll("base");
    repository.writeFile("file.txt", after);
    repository.writeFile("other.txt", "one\ntwo\n"); // a file with a real change beside it

    GitChangeContext context = ChangeSetFixtures::loadContext(repository.path());
    // Set before the entries are loaded, since the choice is part of the context from which they
    // are made.
    context.ignoresWhitespace = ignoresWhitespace;
    const QList<Entry> entries = GitChangeSet::loadDocumentEntries(context);
    // A file with only whitespace changes keeps its entry and is flagged, not dropped from the
    // list.
    QCOMPARE(entries.size(), 2);
    const Entry &entry = entries.first();
    QCOMPARE(entry.file.path, QStringLiteral("file.txt"));
    QCOMPARE(entry.isWhitespaceOnly, whitespaceOnly);
    QVERIFY(!entry.isPlaceholder);
    // The texts come whatever the patch: they are the versions the reader compares.
    QCOMPARE(entry.newText, QString::fromUtf8(after));
    QVERIFY(!entries.at(1).isWhitespaceOnly);

    const Document document = Document::build(entries, {}, DiffLayoutMode(layout));
    const Document::Section section = document.sections.first();
    QCOMPARE(section.isWhitespaceOnly, whitespaceOnly);
    QVERIFY(!section.isCollapsed); // shown as collapsed by its header, not collapsed by the reader
    QCOMPARE(rowsOf(document, section), rows);
    QCOMPARE(section.additions, additions);
    QCOMPARE(section.deletions, deletions);
    // The second file reads the same whether whitespace is ignored or not. In the split layout its
    // added line faces a filler on the left, hence "fa".
    QCOMPARE(rowsOf(document, document.sections.at(1)), layout == int(DiffLayoutMode::split)
                                                            ? QStringLiteral("cc 1 1 | fa - 2")
                                                            : QStringLiteral("c 1 1 | a - 2"));

    // Changed words: with whitespace ignored, none of the marks is only whitespace; shown, the
    // re-indented lines are marked by their whitespace.
    bool blankMark = false;
    // A mark counts as blank when the text it covers is empty after trimming. One such mark on
    // either side is enough to set the flag for the whole document.
    for (const Document::RowChanges &changes : document.changedRows) {
        for (const Side side : bothSides) {
            const QStringList rowTexts = document.column(side).text.split(u'\n');
            // changes.row counts from 1 and the split text from 0. A row outside the text yields
            // an empty string, which would also count as a blank mark.
            const QString text = rowTexts.value(changes.row - 1);
            for (const Document::ChangeRange &range : changes.column(side))
                blankMark = blankMark || text.mid(range.start, range.end - range.start).trimmed().isEmpty();
        }
    }
    // Only one row shows whitespace, and it is recognised by its tag, so renaming that row means
    // changing this line too. The QByteArray makes this a comparison of contents, not of pointers.
    QCOMPARE(blankMark,
             !ignoresWhitespace && QTest::currentDataTag() == QByteArray("whitespace only, shown"));

    // Nothing is reviewed until the reader says so.
    const ReviewedFiles::Fingerprints fingerprints = ReviewedFiles::patchFingerprints(entries);
    // The total is 2 in each row, so a whitespace-only file still counts among the files to
    // review.
    QCOMPARE(ReviewedFiles::progress(fingerprints, {}, {}), (ReviewedFiles::Progress{0, 2}));
}

// The two choices give different rows for the same files, so they need different identities.
// Switching back must restore the first one, which rules out an identity that depends on earlier
// calls.
void TestWhitespaceReview::onlyTheChoiceChangesTheDocumentIdentity()
{
    ScratchRepository repository;
    repository.writeFile("file.txt", "a\n");
    repository.commitAll("base");
    repository.writeFile("file.txt", "a \n");
    GitChangeContext context = ChangeSetFixtures::loadContext(repository.path());
    const QString shown = LoadedReview::documentID(context);
    context.ignoresWhitespace = true;
    QVERIFY(LoadedReview::documentID(context) != shown);
    context.ignoresWhitespace = false;
    QCOMPARE(LoadedReview::documentID(context), shown);
}

QTEST_GUILESS_MAIN(TestWhitespaceReview)
#include "tst_whitespacereview.moc"
