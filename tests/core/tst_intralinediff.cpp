/*
 * Checks IntraLineDiff::compare, which takes an old and a new line and returns the changed ranges
 * of each. In the table-driven test, the marks are stripped from both lines, the bare texts are
 * compared, and the ranges found are drawn back into the text so that a failure shows readable
 * lines. The other two tests have no expected marks: one pairs lines with each other and checks
 * only where the ranges begin and end, the other checks that a shared tail leaves the ranges as
 * they were. Offsets count UTF-16 units throughout, so one visible character can span several of
 * them.
 */
#include "documents/intralinediff.h"

#include <QTextBoundaryFinder>
#include <QtTest>
#include <algorithm>

// Lines in the table mark their expected changes between « and »; the markers are not part of
// the text the lines are compared as.

namespace {

using IntraLineDiff::Range;

// A table line split into the text to compare and the half-open ranges its marks enclosed, as
// offsets into that text.
struct MarkedLine {
    QString text;
    QList<Range> ranges;
};

// Offsets are taken from the text collected so far, so the marks themselves do not count: "timeout
// = «250»;" gives "timeout = 250;" with the range 10 to 13. Marks must come in pairs and not nest,
// because only one start is remembered.
MarkedLine parseMarks(const QString &marked)
{
    MarkedLine line;
    int start = -1;
    for (const QChar c : marked) {
        if (c == u'«') {
            start = int(line.text.size());
        } else if (c == u'»') {
            line.ranges.append(Range{start, int(line.text.size())});
        } else {
            line.text.append(c);
        }
    }
    return line;
}

// The reverse of parseMarks. The ranges must be sorted and must not overlap, since the text is
// copied in one pass from the end of the previous range.
QString withMarks(const QString &text, const QList<Range> &ranges)
{
    QString marked;
    int at = 0;
    for (const Range &range : ranges) {
        marked +=
            text.mid(at, range.start - at) + u'«' + text.mid(range.start, range.end - range.start) + u'»';
        at = range.end;
    }
    return marked + text.mid(at);
}

bool splitsSurrogatePair(const QString &text, qsizetype offset)
{
    return offset > 0 && offset < text.size() && text.at(offset - 1).isHighSurrogate()
           && text.at(offset).isLowSurrogate();
}

// Which run of characters a character starting at offset may continue: identifiers and numbers,
// white space, or none (every other character stands alone).
enum class Run { word, space, none };

Run runAt(const QString &text, qsizetype offset)
{
    // Asking whether offset + 1 splits a pair tells whether a pair begins at offset. Without
    // joining the halves, a letter such as 𝑥 would be seen as a lone surrogate and not as part of
    // a word.
    const char32_t codePoint = splitsSurrogatePair(text, offset + 1)
                                   ? QChar::surrogateToUcs4(text.at(offset), text.at(offset + 1))
                                   : text.at(offset).unicode();
    // The underscore is not a letter or number to Qt, so it is named here to keep identifiers such
    // as a_ in one piece.
    if (codePoint == u'_' || QChar::isLetterOrNumber(codePoint))
        return Run::word;
    // A line feed stands alone, while a carriage return counts as white space.
    if (codePoint != u'\n' && QChar::isSpace(codePoint))
        return Run::space;
    return Run::none;
}

// Whether offset lies between two characters of one identifier, number or run of white space.
bool splitsToken(const QString &text, qsizetype offset)
{
    // The ends of the line split nothing, and returning here also keeps runAt from reading past
    // the last unit.
    if (offset == 0 || offset == text.size())
        return false;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    characters.setPosition(offset);
    qsizetype previous = characters.toPreviousBoundary();
    // A boundary can be reported between the halves of a surrogate pair, as after Myanmar letters,
    // so step back further until a whole code point begins.
    while (previous > 0 && splitsSurrogatePair(text, previous))
        previous = characters.toPreviousBoundary();
    const Run before = runAt(text, std::max<qsizetype>(previous, 0));
    return before != Run::none && before == runAt(text, offset);
}

// Sorted, non-empty, apart, inside the line and on character and token boundaries.
void verifyRanges(const QString &text, const QList<Range> &ranges)
{
    // A failed QVERIFY returns only from this helper; the test is recorded as failed, but its
    // caller carries on.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    int previousEnd = 0;
    for (const Range &range : ranges) {
        QVERIFY(range.start >= previousEnd);
        QVERIFY(range.start < range.end);
        QVERIFY(range.end <= text.size());
        for (const int offset : {range.start, range.end}) {
            // Checked apart from the character boundary, because the finder can report a boundary
            // inside a surrogate pair and isAtBoundary would then accept it.
            QVERIFY2(!splitsSurrogatePair(text, offset),
                     qPrintable(QStringLiteral("offset %1 splits a surrogate pair").arg(offset)));
            characters.setPosition(offset);
            QVERIFY2(characters.isAtBoundary(),
                     qPrintable(QStringLiteral("offset %1 splits a character").arg(offset)));
            QVERIFY2(!splitsToken(text, offset),
                     qPrintable(QStringLiteral("offset %1 splits a token of \"%2\"").arg(offset).arg(text)));
        }
        previousEnd = range.end;
    }
}

} // namespace

class TestIntraLineDiff : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs compare() once for each row added here, pairing the two by the _data suffix.
    void compare_data()
    {
        QTest::addColumn<QString>("oldLine");
        QTest::addColumn<QString>("newLine");

        QTest::newRow("renamed identifier") << "    int «count» = items.size();"
                                            << "    int «total» = items.size();";
        QTest::newRow("renamed identifier is marked whole despite a common start")
            << "const result = «parseValue»(text);"
            << "const result = «parseNumber»(text);";
        QTest::newRow("changed number") << "timeout = «250»;"
                                        << "timeout = «375»;";
        QTest::newRow("number with its unit is one token") << "width: «120px»;"
                                                           << "width: «160px»;";
        // A changed word is marked from its first character to its last, however much of it the
        // old word shares.
        QTest::newRow("number grown by a digit, comment added") << "return x * «7»;"
                                                                << "return x * «70»;« // changed»";
        QTest::newRow("identifier grown at its end") << "for (const auto &«item» : list)"
                                                     << "for (const auto &«items» : list)";
        QTest::newRow("identifier grown at its start") << "if («visible»)"
                                                       << "if («invisible»)";
        QTest::newRow("digit changed inside a number") << "timeout = «1500»;"
                                                       << "timeout = «1200»;";
        QTest::newRow("operator changed") << "if (a «<» b)"
                                          << "if (a «>» b)";
        // The comma and the space are separate tokens, yet changes that touch are expected as a
        // single range.
        QTest::newRow("punctuation and the space after it") << "f(a«, »b)"
                                                            << "f(a«;  »b)";
        QTest::newRow("space widened") << "x« »= 1;"
                                       << "x«  »= 1;";
        QTest::newRow("accented identifier grown at its end") << "let «größe» = 1;"
                                                              << "let «größer» = 1;";
        QTest::newRow("identifier in another script") << "const «значение» = 1;"
                                                      << "const «значения» = 1;";
        // 𝑥 and 𝑦 share their high surrogate and differ only in the low one, so a comparison by
        // units would start the change in the middle of a pair.
        QTest::newRow("identifier ending in a letter outside the basic plane") << "const «name𝑥» = 1;"
                                                                               << "const «name𝑦» = 1;";
        QTest::newRow("added argument") << "draw(x, y);"
                                        << "draw(x, y«, color»);";
        QTest::newRow("removed argument") << "call(«a, »b);"
                                          << "call(b);";
        // The space between the two changed words is the same in both lines but is expected inside
        // the mark. In the next row the unchanged && stays outside, leaving two ranges, 5 to 6 and
        // 8 to 9.
        QTest::newRow("type and name replaced read as one change") << "«int a» = 1;"
                                                                   << "«long b» = 1;";
        QTest::newRow("spaces around an operator") << "if (a&&b)"
                                                   << "if (a« »&&« »b)";
        QTest::newRow("indentation") << "«\t»return x;"
                                     << "«    »return x;";
        // The whole run of white space is marked, not just the two added spaces.
        QTest::newRow("deeper indentation") << "«  »return x;"
                                            << "«    »return x;";
        QTest::newRow("trailing white space removed") << "x = 1;«  »"
                                                      << "x = 1;";
        QTest::newRow("combining mark added") << "label = \"«Cafe»\";"
                                              << "label = \"«Cafe\u0301»\";";
        QTest::newRow("combining marks inside a word") << "title = \"«resume»\";"
                                                       << "title = \"«re\u0301sume\u0301»\";";
        QTest::newRow("emoji replaced") << "status = «👍»;"
                                        << "status = «👎»;";
        // The thumb is the same on both sides, but it forms one character with its skin tone and
        // is marked along with it.
        QTest::newRow("emoji skin tone") << "react(«👍🏻»);"
                                         << "react(«👍🏽»);";
        QTest::newRow("emoji sequence") << "family = \"«👨‍👩‍👧»\";"
                                        << "family = \"«👨‍👩‍👦»\";";
        QTest::newRow("letters outside the basic plane") << "«𝑎𝑏» = 1;"
                                                         << "«𝑎𝑐» = 1;";
        // Qt's character boundaries after Myanmar letters fall after every UTF-16 unit.
        QTest::newRow("emoji after Myanmar letters") << "sign = \"ကက«😀»\";"
                                                     << "sign = \"ကက«😁»\";";
        QTest::newRow("carriage return at the ends") << "int a = «1»;\r"
                                                     << "int a = «2»;\r";
        // A row without marks expects both range lists to be empty, even though these lines
        // differ.
        QTest::newRow("only the carriage return differs") << "int a = 1;\r"
                                                          << "int a = 1;";
        QTest::newRow("equal lines") << "return x;"
                                     << "return x;";
        QTest::newRow("new line was empty") << ""
                                            << "something();";
        QTest::newRow("too different") << "return compute(alpha, beta);"
                                       << "throw new Error(message);";
        // All of the old line survives in the new one, so the pair is marked although most of the
        // new line is added text.
        QTest::newRow("one side mostly changed is still marked")
            << "f(a);"
            << "f(a«, bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb»);";

        // The suffix " = 1;" has five characters, which brings the first row to exactly
        // maxLineLength. The second row is one character longer and expects no marks, so the limit
        // itself is still compared.
        const QString longest(IntraLineDiff::maxLineLength - 5, u'a');
        QTest::newRow("line of the longest length compared") << longest + " = «1»;" << longest + " = «2»;";
        QTest::newRow("very long line") << longest + "a = 1;" << longest + "a = 2;";

        // Many tokens, as in a long argument list: one changed argument is still found quickly.
        QStringList arguments;
        // Stops at 127 arguments, arg0 to arg126, so the index 60 used below exists.
        for (int i = 0; arguments.join(", ").size() < 900; ++i)
            arguments << QStringLiteral("arg%1").arg(i);
        // Holds arg0 to arg59; the text after the change resumes at arg61, which leaves arg60 as
        // the one replaced.
        const QString before = "call(" + arguments.mid(0, 60).join(", ") + ", ";
        const QString after = ", " + arguments.mid(61).join(", ") + ");";
        QTest::newRow("one change among many tokens")
            << before + "«" + arguments.at(60) + "»" + after << before + "«renamed»" + after;
    }

    void compare()
    {
        QFETCH(QString, oldLine);
        QFETCH(QString, newLine);

        const MarkedLine oldMarked = parseMarks(oldLine);
        const MarkedLine newMarked = parseMarks(newLine);
        const IntraLineDiff::Changes changes = IntraLineDiff::compare(oldMarked.text, newMarked.text);
        // The marked texts are compared first because they read better in a failure than offsets
        // do.
        QCOMPARE(withMarks(oldMarked.text, changes.oldRanges), oldLine);
        QCOMPARE(withMarks(newMarked.text, changes.newRanges), newLine);
        // Still needed after the text check: mid() stops at the end of the text, so a last range
        // reaching too far would be drawn like the right one.
        QCOMPARE(changes.oldRanges, oldMarked.ranges);
        QCOMPARE(changes.newRanges, newMarked.ranges);
        // The ranges equal the table's by now, so this also holds the table's own marks to the
        // boundary rules.
        verifyRanges(oldMarked.text, changes.oldRanges);
        verifyRanges(newMarked.text, changes.newRanges);
    }

    // Every pairing of these lines must give ranges on character and token boundaries, whatever
    // the diff decides to mark.
    void rangesNeverSplitCharacters()
    {
        // Many neighbours share a start or an end that stops inside a token or character. "größe"
        // begins "größer", for example, so marking only the added r would put a range start at 5,
        // inside the word.
        const QStringList lines{"x = 7;",
                                "x = 70; // y",
                                "value1 += 2",
                                "value2 -= 2",
                                "  \tgo",
                                "\t go",
                                "größe",
                                "größer",
                                "𝑥𝑦 𝑧",
                                "𝑥 𝑧𝑦",
                                "e\u0301e\u0301",
                                "ee\u0301",
                                "😀😁",
                                "😀😂x",
                                "👨‍👩‍👧 ok",
                                "👨 ok",
                                "a\u0308\u0301b",
                                "ab",
                                "🇫🇷🇩🇪",
                                "🇫🇷🇮🇹",
                                "x\r",
                                "x\u0301\r",
                                "ကက😀",
                                "ကက😁x"};
        // Covers both directions of each pair, and each line against itself.
        for (const QString &oldLine : lines) {
            for (const QString &newLine : lines) {
                const IntraLineDiff::Changes changes = IntraLineDiff::compare(oldLine, newLine);
                verifyRanges(oldLine, changes.oldRanges);
                verifyRanges(newLine, changes.newRanges);
            }
        }
    }

    // Lines of single-unit characters skip the tokens of their common ends; a character of two
    // units at the end of both lines turns that shortcut off, and must not change the marks.
    void shortcutAgreesWithFullComparison()
    {
        const QStringList lines{
            "int count = items.size();", "int total = items.size();", "long count = items.size() + 1;",
            "count++;", "count += 1;", "  return value;", "    return value;", "return value1;",
            "return value2;", "call(a, b);", "call(a, b, c);", "call(b);", "x  ", "x", "if (a&&b) {",
            "if (a && b) {", "counter = counter + 1;", "count = count + 10;",
            // Pairs whose marks change when the common ends are cut inside a token.
            "11  =1", "1=", "a_ =1(=1", "a1 ", "b  =", "ba(b  ", "bb", "b", "b1b", "=b1 b"};
        // A middle dot with a combining accent is one character of two units. The dot is neither
        // letter, number nor white space, so it does not prolong the last token of the line it is
        // added to.
        const QString tail = QStringLiteral("\u00B7\u0301");
        for (const QString &oldLine : lines) {
            for (const QString &newLine : lines) {
                const IntraLineDiff::Changes shortcut = IntraLineDiff::compare(oldLine, newLine);
                if (shortcut.isEmpty())
                    continue; // the longer lines below may pass the share the shorter ones did not
                // The tail goes at the end, so offsets in the original text do not move and the
                // two results can be compared directly.
                const IntraLineDiff::Changes full = IntraLineDiff::compare(oldLine + tail, newLine + tail);
                // These pairs have no row names, so the message has to say which one failed.
                QVERIFY2(full == shortcut, qPrintable(oldLine + QStringLiteral(" → ") + newLine));
            }
        }
    }
};

// Runs the tests on a QCoreApplication, without a display. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestIntraLineDiff)
#include "tst_intralinediff.moc"
