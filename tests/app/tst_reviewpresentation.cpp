// What a review pane shows of a document: each side's column, line maps and changed words.
#include "changesetfixtures.h"
#include "review/panepresentation.h"

#include <QtTest>

using RowKind = SideBySideDocument::RowKind;

namespace {

// "row [start,end) …" for every row with changed words.
QStringList describe(const QList<CodeChangedWords> &words)
{
    // A row whose range list is empty would still add an entry holding only its number, so a stray
    // unmarked row makes the comparison fail.
    QStringList rows;
    for (const CodeChangedWords &row : words) {
        QString line = QString::number(row.row);
        // The end is exclusive: in "int count = 1;" the word "count" fills columns 4 to 8, which
        // prints as "[4,9)".
        for (const SideBySideDocument::ChangeRange &range : row.ranges)
            line += QStringLiteral(" [%1,%2)").arg(range.start).arg(range.end);
        rows.append(line);
    }
    return rows;
}

} // namespace

// Both tests build documents from patch text held in memory and check plain values, so no window
// or repository is set up.
class TestReviewPresentation : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs this with showDocument() by the "_data" suffix and runs that test once per
    // row. Column names and types must match the QFETCH calls there.
    void showDocument_data()
    {
        QTest::addColumn<DiffLayoutMode>("layout");
        QTest::addColumn<Side>("side");
        // One line per document row, header and filler rows being empty. The old version's text
        // ends in a newline because its fifth row is the blank facing "extra();", so both split
        // columns have five rows.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hasSecondaryLineMap");
        QTest::addColumn<QStringList>("changedWords");

        // Rows 1–2 are the header; then "keep", the changed pair, and an added row without a partner.
        QTest::newRow("split, old version")
            << DiffLayoutMode::split << Side::left << "\n\nkeep\nint count = 1;\n"
            << false << QStringList{"4 [4,9)"};
        QTest::newRow("split, new version")
            << DiffLayoutMode::split << Side::right << "\n\nkeep\nint total = 1;\nextra();" << false
            << QStringList{"4 [4,9)"};
        // The pair takes two rows here, 4 and 5, and "extra();" moves to row 6. Both ranges are
        // [4,9) because "count" and "total" each have five letters after "int ".
        QTest::newRow("unified: the deleted and the added row")
            << DiffLayoutMode::unified << Side::right << "\n\nkeep\nint count = 1;\nint total = 1;\nextra();"
            << true << QStringList{"4 [4,9)", "5 [4,9)"};
    }

    void showDocument()
    {
        QFETCH(DiffLayoutMode, layout);
        QFETCH(Side, side);
        QFETCH(QString, text);
        QFETCH(bool, hasSecondaryLineMap);
        QFETCH(QStringList, changedWords);

        const QList<ChangeSetDocument::Entry> entries{ChangeSetFixtures::entry(
            QStringLiteral("a.c"),
            QStringLiteral("@@ -1,2 +1,3 @@\n keep\n-int count = 1;\n+int total = 1;\n+extra();\n"))};
        const SideBySideDocument document = SideBySideDocument::build(entries, {}, layout);
        CodeTextView::Inputs inputs;
        // Set before the call, so the last check can tell whether showDocument() overwrote it.
        inputs.render.fontSize = 17;
        PanePresentation::showDocument(inputs, document, entries, side);

        QCOMPARE(inputs.render.text, text);
        QCOMPARE(inputs.render.contentKind, CodeContentKind::diff);
        QCOMPARE(inputs.render.rowKinds, document.column(side).kinds);
        QCOMPARE(inputs.render.primaryLineMap, document.column(side).fileLines);
        // The old version's numbers come from the left column even though the unified case asks
        // for the right side. In the split layout the map must be empty.
        QCOMPARE(inputs.render.secondaryLineMap,
                 hasSecondaryLineMap ? document.column(Side::left).fileLines : QList<std::optional<int>>());
        QCOMPARE(describe(inputs.render.changedWords), changedWords);
        QCOMPARE(inputs.render.changedWords, PanePresentation::changedWords(document, side));
        QCOMPARE(inputs.sectionHeaders.size(), 1);
        QCOMPARE(inputs.render.highlightSpans.size(), 1);
        // Every marked row is a deleted or added row of the side's column.
        for (const CodeChangedWords &row : inputs.render.changedWords) {
            // Row numbers start at 1 and the list at 0, so row 4 reads index 3.
            const RowKind kind = inputs.render.rowKinds.at(row.row - 1);
            QVERIFY(kind == RowKind::deletion || kind == RowKind::addition);
        }
        QCOMPARE(inputs.render.fontSize, 17); // inputs that are not the document's stay
    }

    // What a header bar says of a file beyond its name: why it is skimmed, that it is binary,
    // where it was renamed from, and whether it is collapsed only for skimming.
    void headersTellWhatTheFileIs()
    {
        QList<ChangeSetDocument::Entry> entries{
            ChangeSetFixtures::entry(QStringLiteral("dist/app.min.js"),
                                     QStringLiteral("@@ -1 +1 @@\n-a\n+b\n")),
            ChangeSetFixtures::entry(QStringLiteral("logo.png"),
                                     QStringLiteral("Binary files a/logo.png and b/logo.png differ\n")),
            ChangeSetFixtures::entry(QStringLiteral("src/new.c"), QStringLiteral("@@ -1 +1 @@\n-a\n+b\n"),
                                     false, GitFileStatus::renamed())};
        // The header models are made from the document, not from these entries, so the facts must
        // be in place before build().
        entries[0].facts.skimReason = FileFacts::SkimReason::minified;
        entries[1].facts.isBinary = true;
        entries[2].file.oldPath = QStringLiteral("lib/old.c");
        entries[2].file.marks = GitChangeMarks{.committed = true, .staged = true};
        // The same set goes to build() and to sectionHeaderModels(); the first file must come out
        // both collapsed and folded, the others not folded.
        const QSet<QString> folded{QStringLiteral("dist/app.min.js")};
        const SideBySideDocument document =
            SideBySideDocument::build(entries, folded, DiffLayoutMode::unified);
        const QList<DiffSectionHeaderModel> models =
            PanePresentation::sectionHeaderModels(document, {}, {}, folded);
        QCOMPARE(models.size(), 3);
        QCOMPARE(models.at(0).skimLabel, std::optional<QString>(QStringLiteral("Minified")));
        QVERIFY(models.at(0).isFolded && models.at(0).isCollapsed);
        QCOMPARE(models.at(0).binaryLabel, std::nullopt);
        QCOMPARE(models.at(1).binaryLabel, std::optional<QString>(QStringLiteral("Binary")));
        QCOMPARE(models.at(1).skimLabel, std::nullopt);
        QVERIFY(!models.at(1).isFolded);
        QCOMPARE(models.at(2).renameText, QStringLiteral("lib/old.c → src/new.c"));
        // A file without a rename has an empty string here, while absent labels are nullopt.
        QCOMPARE(models.at(1).renameText, QString());
        // The extra parentheses keep the preprocessor from splitting the macro argument at the
        // comma inside the braces.
        QCOMPARE(models.at(2).changeMarks, (QStringList{"committed", "staged"}));
        QCOMPARE(models.at(1).changeMarks, QStringList());
    }
};

// Q_OBJECT is used in a .cpp file, so the generated .moc must be included after the class.
QTEST_MAIN(TestReviewPresentation)
#include "tst_reviewpresentation.moc"
