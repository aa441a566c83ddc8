/*
 * Checks how source and diff texts become styled rows: syntax colours, row tints, marks on changed
 * words, size limits and the order in which rows are handed over. A test builds a RenderRequest,
 * gives it with a fake highlighter to StylingPass, and compares the resulting rows with compact
 * strings or expected colours. The fake logs each text it is asked for, so tests can also check
 * what was highlighted, in which order and in how much context. Complete results come from
 * styleAll, while the tests of delivery order use run with a Recorder that stores the pieces as
 * they arrive. Row numbers in requests count from 1, whereas pieces and row lists are indexed from
 * 0.
 */
#include "foundation/sizelimits.h"
#include "highlighting/codestyling.h"
#include "highlighting/difflinestyle.h"
#include "highlighting/stylingpass.h"

#include <QtTest>

using RowKind = SideBySideDocument::RowKind;
using LineMap = QList<std::optional<int>>;

namespace {

// The four colours must differ from one another, since describeRow turns a colour back into its
// letter by comparing for equality.
const QColor keywordColor(200, 0, 0);
const QColor commentColor(120, 120, 120);
const QColor spanAColor(0, 0, 200);
const QColor spanBColor(0, 150, 0);

/// A highlighter whose colours depend on context the way real ones do: language "c" colours
/// block comments (which may span lines) and the word "int"; languages "a" and "b" colour every
/// non-space character; "mangle" answers other characters; anything else is refused.
class FakeHighlighter : public SyntaxHighlighter {
public:
    // Texts asked for, oldest first, refused ones included. Tests read it to learn whether a row
    // was highlighted in its file or alone, and clear it between two runs on the same highlighter.
    QStringList requests;

    void setIgnoreIllegals(bool) override {}
    bool setTheme(const QString &) override { return true; }

    // Gives the same answer for the same text and language, so any difference between two stylings
    // of a row comes from how much surrounding text was passed in.
    std::optional<StyledText> highlight(const QString &text, const std::optional<QString> &language) override
    {
        // Logged ahead of the refusals below, because sourceText counts the attempts that end
        // without an answer.
        requests.append(text);
        // A call without a language asks for detection, which this fake cannot do. That makes the
        // retry after a refused language fail as well.
        if (!language)
            return std::nullopt;
        // The answer differs in characters and in length: "row two" comes back as "ROW TWO!".
        // Formats or rows taken from it would not fit the requested text.
        if (*language == u"mangle")
            return StyledText::plain(text.toUpper() + u'!');
        QList<QTextLayout::FormatRange> formats;
        const auto add = [&](qsizetype start, qsizetype length, const QColor &color) {
            QTextCharFormat format;
            format.setForeground(color);
            formats.append(QTextLayout::FormatRange{int(start), int(length), format});
        };
        // One format per character, so a row's description shows exactly which rows a span
        // reached. Line ends count as space and get no format.
        if (*language == u"a" || *language == u"b") {
            for (qsizetype i = 0; i < text.size(); ++i) {
                if (!text.at(i).isSpace())
                    add(i, 1, *language == u"a" ? spanAColor : spanBColor);
            }
        } else if (*language == u"c") {
            // The loop header has no increment because each branch moves i by a different amount:
            // past a whole comment, past a word, or by one character.
            for (qsizetype i = 0; i < text.size();) {
                if (text.mid(i, 2) == u"/*") {
                    const qsizetype close = text.indexOf(u"*/", i + 2);
                    const qsizetype end = close < 0 ? text.size() : close + 2;
                    add(i, end - i, commentColor);
                    i = end;
                } else if (text.mid(i, 3) == u"int" && (i + 3 == text.size() || !text.at(i + 3).isLetter())) {
                    // Only the character after the word is checked: "int" at the end of the text
                    // or before a space, digit or underscore is coloured, while "integer" is not.
                    add(i, 3, keywordColor);
                    i += 3;
                } else {
                    ++i;
                }
            }
        } else {
            return std::nullopt;
        }
        return styledText(text, formats);
    }

    /// The text with formats given as offsets into the whole text, cut into rows.
    static StyledText styledText(const QString &text, const QList<QTextLayout::FormatRange> &formats)
    {
        // Relies on the plain text having one row for each entry of LineEnds::rows, since the same
        // index is used for both below.
        StyledText styled = StyledText::plain(text);
        const QList<LineEnds::Row> rows = LineEnds::rows(text);
        for (const QTextLayout::FormatRange &format : formats) {
            for (qsizetype row = 0; row < rows.size(); ++row) {
                const qsizetype start = std::max<qsizetype>(format.start, rows[row].start);
                const qsizetype end = std::min<qsizetype>(format.start + format.length, rows[row].end());
                // Rows the format does not touch, and empty rows inside a comment, would give a
                // length of zero or less and receive no format.
                if (end > start)
                    styled.rows[row].formats.append(
                        {int(start - rows[row].start), int(end - start), format.format});
            }
        }
        return styled;
    }
};

/// One letter per character of the row: k keyword, c comment, a/b span colours, . plain.
QString describeRow(const StyledText &styled, int row)
{
    // The row number counts from 1, hence the "row - 1" in each lookup. The row's length comes
    // from the text and not from the formats, so uncoloured characters show up as dots.
    const QList<LineEnds::Row> ranges = LineEnds::rows(styled.text);
    QString description(ranges.at(row - 1).length, u'.');
    for (const QTextLayout::FormatRange &range : styled.rows.at(row - 1).formats) {
        // A format that is too long becomes a message in the description. The comparison then
        // fails with a readable reason instead of the loop below writing past the string.
        if (range.start + range.length > description.size())
            return QStringLiteral("format beyond row %1").arg(row);
        const QColor color = range.format.foreground().color();
        // An unexpected colour becomes a question mark, so it cannot pass for plain text or for
        // one of the known colours.
        const QChar letter = color == keywordColor   ? u'k'
                             : color == commentColor ? u'c'
                             : color == spanAColor   ? u'a'
                             : color == spanBColor   ? u'b'
                                                     : u'?';
        // Where formats overlap, the later one in the list decides the letter.
        for (int i = range.start; i < range.start + range.length; ++i)
            description[i] = letter;
    }
    return description;
}

// Joins the row descriptions with a bar, so "..|aa|aa|.." stands for four rows of two characters
// with the middle two coloured. An empty row leaves nothing between its bars.
QString describe(const StyledText &styled)
{
    QStringList rows;
    for (int row = 1; row <= styled.rows.size(); ++row)
        rows.append(describeRow(styled, row));
    return rows.join(u'|');
}

// The dark opacity comes first and the light one second. Calls in the data tables list the pairs
// in that order, and swapping them would still compile.
QColor tint(Palette::Color color, bool dark, qreal darkAlpha, qreal lightAlpha)
{
    return Palette::color(color, dark ? Palette::Appearance::dark : Palette::Appearance::light,
                          dark ? darkAlpha : lightAlpha);
}

Palette::Appearance appearanceOf(bool dark)
{
    return dark ? Palette::Appearance::dark : Palette::Appearance::light;
}

/// The request of a diff text with the decorations of a test.
RenderRequest diffRequest(const QString &text, const QList<CodeHighlightSpan> &spans = {},
                          const QList<RowKind> &rowKinds = {}, bool dark = false)
{
    RenderRequest request;
    request.text = text;
    // Row kinds, spans and changed words are tested on diff content. Tests of source content build
    // their request themselves and leave the kind at its default.
    request.contentKind = CodeContentKind::diff;
    request.highlightSpans = spans;
    request.rowKinds = rowKinds;
    request.appearance = appearanceOf(dark);
    return request;
}

/// Runs a pass and keeps what it hands over, in order.
class Recorder : public StylingPass::Client {
public:
    // Rows reported as in view, counted from 1 with both ends included: {63, 68} stands for six
    // rows.
    RowRange visible{1, 1};
    QList<StylingPass::Piece> pieces;
    QList<qsizetype> piecesBefore; // per delivery: the pieces handed over before it
    int deliveries = 0;
    // Stays true once a delivery has been marked as the last, so a test can tell a finished pass
    // from one that stopped early.
    bool lastSeen = false;
    int wantedFor = -1; // deliveries after which the pass is no longer wanted; −1: always wanted

    RowRange visibleRows() const override { return visible; }
    // With wantedFor at 2 this is true after no or one delivery and false from the second on. The
    // answer changes only through deliver, which keeps the stopping point the same on each run.
    bool isWanted() const override { return wantedFor < 0 || deliveries < wantedFor; }
    void deliver(QList<StylingPass::Piece> delivered, bool isLast) override
    {
        ++deliveries;
        // Must be stored before the new pieces are appended. If the first delivery brings three
        // pieces, the list begins 0, 3, and entry 1 is the index of the first piece of the second
        // delivery.
        piecesBefore.append(pieces.size());
        pieces.append(delivered);
        lastSeen = lastSeen || isLast;
    }
};

/// The pieces of every delivery after the first: the first brings the rows' tints before any
/// syntax colour.
QList<StylingPass::Piece> coloured(const Recorder &recorder)
{
    // Entry 1 marks where the second delivery starts. With fewer than two deliveries the default
    // is the number of pieces, so the result is an empty list rather than the tints.
    return recorder.pieces.mid(recorder.piecesBefore.value(1, recorder.pieces.size()));
}

/// True when the first delivery covers every row of the text once, with its tint and no syntax
/// colour.
bool tintsCameFirst(const Recorder &recorder, const RenderRequest &request)
{
    // Builds the expected rows without a highlighter: plain text to which ContentStyler adds the
    // decorations of each row. Comparing against them shows that no syntax colour came along
    // early.
    StyledText tints = StyledText::plain(request.text);
    const QList<LineEnds::Row> ranges = LineEnds::rows(request.text);
    const CodeStyling::ContentStyler styler(request);
    for (qsizetype i = 0; i < ranges.size(); ++i)
        styler.style(tints.rows[i], i, ranges.at(i));
    // Counts deliveries per row instead of setting a flag, so that a row handed over twice is
    // noticed as well as a missing one.
    QList<int> seen(ranges.size(), 0);
    // Stops at the end of the first delivery. If there was only one delivery, the default makes
    // the loop cover all pieces.
    for (qsizetype p = 0; p < recorder.piecesBefore.value(1, recorder.pieces.size()); ++p) {
        const StylingPass::Piece &piece = recorder.pieces.at(p);
        for (qsizetype i = 0; i < piece.rows.size(); ++i) {
            // Compares the whole row, formats and background together, so a single early syntax
            // format is enough to fail.
            if (piece.rows[i] != tints.rows[piece.firstRow + i])
                return false;
            ++seen[piece.firstRow + i];
        }
    }
    return seen == QList<int>(ranges.size(), 1);
}

} // namespace

// Test functions with a partner ending in _data run once per row of its table. Each test function
// creates its own highlighter, so logged requests do not carry over between tests. Where a test
// keeps a raw pointer to the fake, ownership stays with the unique_ptr: moving that pointer does
// not move the object, so the raw one remains usable while the owner holds it.
class TestCodeStyling : public QObject {
    Q_OBJECT

private slots:
    void themeNamePerAppearance()
    {
        RenderRequest request;
        // A request whose appearance was not set must choose the light theme.
        QCOMPARE(request.themeName(), QStringLiteral("github"));
        request.appearance = Palette::Appearance::dark;
        QCOMPARE(request.themeName(), QStringLiteral("github-dark"));
    }

    void segments_data()
    {
        QTest::addColumn<QList<CodeHighlightSpan>>("spans");
        QTest::addColumn<QString>("expected");
        // Four rows "r1" … "r4"; spans without file texts are highlighted as blocks.
        const auto span = [](int start, int end, const char *language) {
            return CodeHighlightSpan{start, end, QString::fromLatin1(language), std::nullopt, std::nullopt};
        };
        QTest::newRow("one span, plain around it") << QList{span(2, 3, "a")} << "..|aa|aa|..";
        // Rows 2 and 3 are inside the span, counted from 1 with both ends included; rows 1 and 4
        // must stay without formats.
        QTest::newRow("overlap clipped to begin after the earlier span")
            << QList{span(1, 3, "a"), span(2, 4, "b")} << "aa|aa|aa|bb";
        // Both spans start at row 2. The first one listed takes rows 2 and 3, and the second is
        // left with row 4.
        QTest::newRow("equal starts: the earlier in the input wins")
            << QList{span(2, 3, "a"), span(2, 4, "b")} << "..|aa|aa|bb";
        // The same two spans swapped: now the longer one comes first and takes rows 2 to 4, which
        // leaves nothing for the other. Sorting by start must therefore keep the input order of
        // equal starts.
        QTest::newRow("equal starts, other input order")
            << QList{span(2, 4, "b"), span(2, 3, "a")} << "..|bb|bb|bb";
        QTest::newRow("wholly covered span dropped")
            << QList{span(1, 4, "a"), span(2, 3, "b")} << "aa|aa|aa|aa";
        // The text has four rows, so the span 3 to 10 is cut to 3 to 4, and the span 7 to 9 lies
        // wholly outside and disappears.
        QTest::newRow("spans beyond the text clipped or dropped")
            << QList{span(3, 10, "a"), span(7, 9, "b")} << "..|..|aa|aa";
        QTest::newRow("unsorted input") << QList{span(4, 4, "b"), span(1, 1, "a")} << "aa|..|..|bb";
        QTest::newRow("refused language stays plain") << QList{span(1, 4, "unknown")} << "..|..|..|..";
    }

    void segments()
    {
        QFETCH(QList<CodeHighlightSpan>, spans);
        QFETCH(QString, expected);
        const QString text = QStringLiteral("r1\nr2\nr3\nr4");
        std::unique_ptr<SyntaxHighlighter> highlighter = std::make_unique<FakeHighlighter>();
        const StyledText styled = StylingPass::styleAll(diffRequest(text, spans), highlighter);
        // The characters must come through unchanged, because the descriptions below are cut from
        // the styled text itself.
        QCOMPARE(styled.text, text);
        QCOMPARE(describe(styled), expected);
    }

    // Each table row gives a diff text, up to two whole files and a line map for each. A map has
    // one entry per diff row: the line in that file, counted from 1, or nothing where the row has
    // no such line.
    void rowsInTheirWholeFile_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("primaryText");
        QTest::addColumn<LineMap>("primaryLineMap");
        QTest::addColumn<std::optional<QString>>("secondaryText");
        QTest::addColumn<LineMap>("secondaryLineMap");
        QTest::addColumn<QString>("expected");
        // Texts expected to reach the highlighter besides the whole files, which are the rows that
        // could not be matched to a file line.
        QTest::addColumn<QStringList>("highlightedAlone");

        const QString file = QStringLiteral("int a;\n/* start\nmiddle int\nmore\nend */\nint b;\n");
        QTest::newRow("middle of a block comment")
            << QStringLiteral("header\nmiddle int\nmore\nint b;") << std::optional(file)
            << LineMap{std::nullopt, 3, 4, 6} << std::optional<QString>() << LineMap{}
            << "......|cccccccccc|cccc|kkk..." << QStringList{};
        QTest::newRow("removed rows from the old file")
            << QStringLiteral("header\nmiddle int\nint b;") << std::optional(QStringLiteral("int b;\n"))
            << LineMap{std::nullopt, std::nullopt, 1} << std::optional(file)
            << LineMap{std::nullopt, 3, std::nullopt} << "......|cccccccccc|kkk..." << QStringList{};
        QTest::newRow("placeholder row does not match its line")
            << QStringLiteral("header\nint hidden\nmore") << std::optional(file)
            << LineMap{std::nullopt, 3, 4} << std::optional<QString>() << LineMap{}
            << "......|kkk.......|cccc" << QStringList{QStringLiteral("int hidden")};
        // The carriage return belongs to the line end and not to the row. "middle int" therefore
        // keeps ten characters on both sides and its formats fit.
        QTest::newRow("CR LF rows match their CR LF file lines")
            << QStringLiteral("header\nmiddle int\r\nmore")
            << std::optional(QStringLiteral("int a;\r\n/* start\r\nmiddle int\r\nmore\r\nend */\r\n"))
            << LineMap{std::nullopt, 3, 4} << std::optional<QString>() << LineMap{}
            << "......|cccccccccc|cccc" << QStringList{};
        // The file has one line and the map says 7, so there is nothing to compare with and the
        // row is highlighted alone.
        QTest::newRow("line map pointing past the file")
            << QStringLiteral("header\nint x") << std::optional(QStringLiteral("int x\n"))
            << LineMap{std::nullopt, 7} << std::optional<QString>() << LineMap{} << "......|kkk.."
            << QStringList{QStringLiteral("int x")};
        // At 1,500,001 one-byte characters the file is one byte over the limit. It is not among
        // the expected requests, and the row is coloured without context.
        QTest::newRow("file over the size limit: rows alone")
            << QStringLiteral("header\nmiddle int") << std::optional(QString(1'500'001, u'x'))
            << LineMap{std::nullopt, 1} << std::optional<QString>() << LineMap{} << "......|.......kkk"
            << QStringList{QStringLiteral("middle int")};
    }

    void rowsInTheirWholeFile()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, primaryText);
        QFETCH(LineMap, primaryLineMap);
        QFETCH(std::optional<QString>, secondaryText);
        QFETCH(LineMap, secondaryLineMap);
        QFETCH(QString, expected);
        QFETCH(QStringList, highlightedAlone);

        auto fake = std::make_unique<FakeHighlighter>();
        FakeHighlighter *observer = fake.get();
        std::unique_ptr<SyntaxHighlighter> highlighter = std::move(fake);
        // Counting line feeds also counts CR LF ends once each. The span runs from row 2 to this
        // last row, leaving the header row outside it.
        const int rows = int(text.count(u'\n')) + 1;
        RenderRequest request =
            diffRequest(text, {CodeHighlightSpan{2, rows, QStringLiteral("c"), primaryText, secondaryText}});
        request.primaryLineMap = primaryLineMap;
        request.secondaryLineMap = secondaryLineMap;
        const StyledText styled = StylingPass::styleAll(request, highlighter);
        QCOMPARE(styled.text, text);
        QCOMPARE(describe(styled), expected);
        // Whole files are highlighted once; only unmatched rows on their own.
        QStringList alone = observer->requests;
        // Takes out the requests for the complete files, whatever their number, so that the rows
        // asked for on their own remain in the order they were requested.
        alone.removeAll(primaryText.value_or(QString()));
        alone.removeAll(secondaryText.value_or(QString()));
        QCOMPARE(alone, highlightedAlone);
    }

    void highlighterWithOtherCharactersFallsBackToPlain()
    {
        const QString text = QStringLiteral("header\nrow two\nrow three");
        std::unique_ptr<SyntaxHighlighter> highlighter = std::make_unique<FakeHighlighter>();
        RenderRequest request =
            diffRequest(text, {CodeHighlightSpan{2, 3, QStringLiteral("mangle"),
                                                 QStringLiteral("row two\nrow three\n"), std::nullopt}});
        // Both rows have a matching line in the file, so the file's altered answer is what must be
        // turned down here. The fake alters single rows too, so asking for them alone cannot bring
        // usable colours either.
        request.primaryLineMap = {std::nullopt, 1, 2};
        QCOMPARE(StylingPass::styleAll(request, highlighter), StyledText::plain(text));
    }

    void sourceText()
    {
        std::unique_ptr<SyntaxHighlighter> highlighter = std::make_unique<FakeHighlighter>();
        auto *fake = static_cast<FakeHighlighter *>(highlighter.get());
        RenderRequest request;
        request.text = QStringLiteral("int a;\n/* x\nint */");
        request.language = QStringLiteral("c");
        const StyledText styled = StylingPass::styleAll(request, highlighter);
        // The "int" on the third row lies inside the comment opened on the second. It would come
        // out as a keyword if the rows were highlighted one by one.
        QCOMPARE(describe(styled), QStringLiteral("kkk...|cccc|cccccc"));

        // A refused language is retried with detection once; the fake refuses that too.
        fake->requests.clear();
        request.language = QStringLiteral("unknown");
        QCOMPARE(StylingPass::styleAll(request, highlighter), StyledText::plain(request.text));
        // Exactly two requests: one with the named language and one without any. More would mean
        // that the refusal is retried again.
        QCOMPARE(fake->requests.size(), 2);

        // Over the limit the highlighter is not even asked.
        fake->requests.clear();
        request.text = QString(1'500'001, u'a');
        request.language = QStringLiteral("c");
        // The result is ignored on purpose; only the absence of requests matters here.
        StylingPass::styleAll(request, highlighter);
        QVERIFY(fake->requests.isEmpty());
    }

    // The limit is 1,500,000 bytes of UTF-8, not characters. Each pair of table rows sits at and
    // just above it for characters of one, two, three and four bytes.
    void sizeLimit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("within");
        QTest::newRow("ASCII at the limit") << QString(1'500'000, u'a') << true;
        QTest::newRow("ASCII one byte over") << QString(1'500'001, u'a') << false;
        // 750,000 characters of two bytes are exactly 1,500,000 bytes; one character more makes
        // 1,500,002.
        QTest::newRow("two-byte characters at the limit") << QString(750'000, u'\u00e9') << true;
        QTest::newRow("two-byte characters over") << QString(750'001, u'\u00e9') << false;
        QTest::newRow("three-byte characters at the limit") << QString(500'000, u'\u20ac') << true;
        QTest::newRow("three-byte characters over") << QString(500'000, u'\u20ac') + u'a' << false;
        // Each of these characters takes two QChars but four bytes, so 375,000 of them make
        // exactly 1,500,000. Counting three bytes for each half of a pair would give 2,250,000 and
        // wrongly exceed the limit.
        QTest::newRow("surrogate pairs count four bytes")
            << QStringLiteral("\U0001F600").repeated(375'000) << true;
        QTest::newRow("surrogate pairs over") << QStringLiteral("\U0001F600").repeated(375'001) << false;
    }

    void sizeLimit()
    {
        QFETCH(QString, text);
        QFETCH(bool, within);
        QCOMPARE(CodeStyling::isWithinSizeLimit(text), within);
        // Checks the table against a real encoding and the shared constant, so changing the limit
        // without adapting the table fails here.
        QCOMPARE(text.toUtf8().size() <= SizeLimits::highlightableText, within);
    }

    void rowKindTints_data()
    {
        QTest::addColumn<RowKind>("kind");
        QTest::addColumn<bool>("dark");
        // No value means the row must have no background at all, which is different from a fully
        // transparent one.
        QTest::addColumn<std::optional<QColor>>("background");
        QTest::addColumn<std::optional<QColor>>("foreground"); // none: the syntax colour stays

        using C = Palette::Color;
        // Each kind appears once per appearance, because the opacities differ between the two. The
        // suffix keeps the table row names apart.
        for (const bool dark : {false, true}) {
            const Palette::Appearance appearance = appearanceOf(dark);
            const char *suffix = dark ? " dark" : " light";
            // Returns the new table row by reference so that the column values can be streamed
            // into it directly.
            const auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(QString::fromLatin1(name) + QLatin1String(suffix)));
            };
            row("fileHeader") << RowKind::fileHeader << dark
                              << std::optional(tint(C::secondaryLabel, dark, 0.05, 0.03))
                              << std::optional<QColor>();
            // Has a background and a text colour of its own, so it covers the case where the
            // syntax colour must give way on a tinted row.
            row("hunkBreak") << RowKind::hunkBreak << dark
                             << std::optional(tint(C::secondaryLabel, dark, 0.06, 0.04))
                             << std::optional(Palette::color(C::tertiaryLabel, appearance));
            row("context") << RowKind::context << dark << std::optional<QColor>() << std::optional<QColor>();
            row("addition") << RowKind::addition << dark << std::optional(tint(C::green, dark, 0.15, 0.10))
                            << std::optional<QColor>();
            row("deletion") << RowKind::deletion << dark << std::optional(tint(C::red, dark, 0.16, 0.10))
                            << std::optional<QColor>();
            row("filler") << RowKind::filler << dark
                          << std::optional(tint(C::secondaryLabel, dark, 0.07, 0.045))
                          << std::optional<QColor>();
            // The reverse of the tinted kinds: the text is recoloured but the background stays
            // unset.
            row("placeholder") << RowKind::placeholder << dark << std::optional<QColor>()
                               << std::optional(Palette::color(C::secondaryLabel, appearance));
            row("blank") << RowKind::blank << dark << std::optional<QColor>() << std::optional<QColor>();
        }
    }

    void rowKindTints()
    {
        QFETCH(RowKind, kind);
        QFETCH(bool, dark);
        QFETCH(std::optional<QColor>, background);
        QFETCH(std::optional<QColor>, foreground);

        // Row 1 is highlighted (its "int" in the keyword colour); row 2 has no kind.
        const QString text = QStringLiteral("int x\ntail");
        std::unique_ptr<SyntaxHighlighter> highlighter = std::make_unique<FakeHighlighter>();
        const StyledText styled = StylingPass::styleAll(
            diffRequest(text, {CodeHighlightSpan{1, 1, QStringLiteral("c"), std::nullopt, std::nullopt}},
                        {kind}, dark),
            highlighter);
        QCOMPARE(styled.text, text);
        QCOMPARE(styled.rows.at(0).background, background);
        const QList<QTextLayout::FormatRange> &formats = styled.rows.at(0).formats;
        if (foreground) {
            // The whole row takes the colour, the syntax colour included.
            int covered = 0;
            for (const QTextLayout::FormatRange &range : formats) {
                QCOMPARE(range.format.foreground().color(), *foreground);
                covered += range.length;
            }
            // "int x" has five characters. The sum allows one format or several, for example 3 and
            // 2, but a gap or an overlap changes it.
            QCOMPARE(covered, 5);
        } else {
            // A kind without its own text colour must leave the single keyword format as it was,
            // with nothing added.
            QCOMPARE(formats.size(), 1);
            QCOMPARE(formats.at(0).format.foreground().color(), keywordColor);
        }
        // Rows beyond the row kinds keep their colours and get no tint.
        QCOMPARE(styled.rows.at(1), StyledText::Row{});
    }

    // The order of strength is focus, then comment, then row tint. The strongest one replaces the
    // others instead of blending with them, so each row is expected to have exactly one of the
    // three colours.
    void backgroundPrecedence_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QList<RowRange>>("comments");
        QTest::addColumn<std::optional<RowRange>>("focus");
        QTest::addColumn<QList<std::optional<QColor>>>("expected");

        using C = Palette::Color;
        for (const bool dark : {false, true}) {
            // Declared as optionals so that the braced lists below get the same element type as
            // the column.
            const std::optional<QColor> green = tint(C::green, dark, 0.15, 0.10);
            const std::optional<QColor> teal = tint(C::teal, dark, 0.26, 0.17);
            const std::optional<QColor> yellow = tint(C::yellow, dark, 0.24, 0.20);
            const QString suffix = dark ? QStringLiteral(" dark") : QStringLiteral(" light");
            QTest::newRow(qPrintable("row tints only" + suffix))
                << dark << QList<RowRange>{} << std::optional<RowRange>() << QList{green, green, green};
            QTest::newRow(qPrintable("comment over row tint" + suffix))
                << dark << QList<RowRange>{{2, 3}} << std::optional<RowRange>() << QList{green, teal, teal};
            // The comment covers rows 1 and 2 and the focus row 2 only. Row 2 takes the focus
            // colour, row 1 keeps the comment's, and row 3 falls back to its addition tint.
            QTest::newRow(qPrintable("focus over comment" + suffix))
                << dark << QList<RowRange>{{1, 2}} << std::optional<RowRange>{{2, 2}}
                << QList{teal, yellow, green};
            // The range -3 to 1 is cut to row 1. Using its start as an index without cutting would
            // reach before the first row.
            QTest::newRow(qPrintable("comment from row 0 or below starts at row 1" + suffix))
                << dark << QList<RowRange>{{-3, 1}} << std::optional<RowRange>() << QList{teal, green, green};
            // Of the comment 3 to 9 only row 3 exists, and the focus 4 to 6 touches no row of the
            // three, so it must have no effect.
            QTest::newRow(qPrintable("ranges past the end" + suffix))
                << dark << QList<RowRange>{{3, 9}} << std::optional<RowRange>{{4, 6}}
                << QList{green, green, teal};
        }
    }

    void backgroundPrecedence()
    {
        QFETCH(bool, dark);
        QFETCH(QList<RowRange>, comments);
        QFETCH(std::optional<RowRange>, focus);
        QFETCH(QList<std::optional<QColor>>, expected);

        RenderRequest request = diffRequest(QStringLiteral("one\ntwo\nthree"), {},
                                            {RowKind::addition, RowKind::addition, RowKind::addition}, dark);
        request.focusedLineRange = focus;
        request.commentedLineRanges = comments;
        std::unique_ptr<SyntaxHighlighter> highlighter = std::make_unique<FakeHighlighter>();
        const StyledText styled = StylingPass::styleAll(request, highlighter);
        QList<std::optional<QColor>> backgrounds;
        for (const StyledText::Row &row : styled.rows)
            backgrounds.append(row.background);
        QCOMPARE(backgrounds, expected);
    }

    void changedWords_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QList<RowKind>>("kinds");
        QTest::addColumn<QList<CodeChangedWords>>("words");
        QTest::addColumn<QList<RowRange>>("comments");
        QTest::addColumn<std::optional<RowRange>>("focus");
        QTest::addColumn<QString>("expected"); // per character: - deleted mark, + added mark, . none

        using Range = SideBySideDocument::ChangeRange;
        const QList<RowKind> changed{RowKind::deletion, RowKind::addition};
        // Rows count from 1, but character positions count from 0 and exclude the end. In "int a =
        // 1;" the range 4 to 5 is the "a" and 8 to 9 is the "1"; the second line has its name and
        // number at the same places.
        const QList<CodeChangedWords> digits{{1, {Range{4, 5}, Range{8, 9}}},
                                             {2, {Range{4, 5}, Range{8, 9}}}};
        for (const bool dark : {false, true}) {
            const QString suffix = dark ? QStringLiteral(" dark") : QStringLiteral(" light");
            const auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(QString::fromLatin1(name) + suffix));
            };
            row("deleted and added rows") << dark << changed << digits << QList<RowRange>{}
                                          << std::optional<RowRange>() << "....-...-.|....+...+.";
            // The range 0 to 5 runs over the keyword and beyond it, so a mark and a syntax colour
            // have to share characters 0 to 2. The deleted row is not listed and gets no mark.
            row("only the rows listed")
                << dark << changed << QList<CodeChangedWords>{{2, {Range{0, 5}}}} << QList<RowRange>{}
                << std::optional<RowRange>() << "..........|+++++.....";
            // The row has ten characters, so 8 to 40 is cut to 8 to 10 and marks two of them.
            row("ranges past the row end are cut")
                << dark << changed << QList<CodeChangedWords>{{1, {Range{8, 40}}}} << QList<RowRange>{}
                << std::optional<RowRange>() << "........--|..........";
            // The marks are listed for both rows, but neither is an added or a deleted one, so
            // there is no colour to strengthen.
            row("rows of other kinds are not marked")
                << dark << QList<RowKind>{RowKind::context, RowKind::filler} << digits << QList<RowRange>{}
                << std::optional<RowRange>() << "..........|..........";
            // Row 2 shows the comment colour instead of its addition tint, so its marks go as
            // well, while row 1 keeps its own.
            row("a comment covers the marks") << dark << changed << digits << QList<RowRange>{{2, 2}}
                                              << std::optional<RowRange>() << "....-...-.|..........";
            row("the focus covers the marks") << dark << changed << digits << QList<RowRange>{}
                                              << std::optional<RowRange>{{1, 1}} << "..........|....+...+.";
        }
    }

    // The changed words get a stronger tint of their row's colour as character backgrounds: above
    // the row tint, beneath the syntax colours, which they keep.
    void changedWords()
    {
        QFETCH(bool, dark);
        QFETCH(QList<RowKind>, kinds);
        QFETCH(QList<CodeChangedWords>, words);
        QFETCH(QList<RowRange>, comments);
        QFETCH(std::optional<RowRange>, focus);
        QFETCH(QString, expected);

        const QString text = QStringLiteral("int a = 1;\nint b = 2;");
        RenderRequest request = diffRequest(
            text, {CodeHighlightSpan{1, 2, QStringLiteral("c"), std::nullopt, std::nullopt}}, kinds, dark);
        request.changedWords = words;
        request.commentedLineRanges = comments;
        request.focusedLineRange = focus;
        std::unique_ptr<SyntaxHighlighter> highlighter = std::make_unique<FakeHighlighter>();
        const StyledText styled = StylingPass::styleAll(request, highlighter);

        using C = Palette::Color;
        const QColor base = Palette::color(C::textBackground, appearanceOf(dark));
        // The expected mark is an opaque colour worked out in two steps: the row tint over the
        // text background, then the stronger tint over that. The order matters, because blending
        // is not symmetric.
        const QColor deleted = CodeStyling::composed(
            CodeStyling::composed(base, tint(C::red, dark, 0.16, 0.10)), tint(C::red, dark, 0.32, 0.14));
        const QColor added = CodeStyling::composed(
            CodeStyling::composed(base, tint(C::green, dark, 0.15, 0.10)), tint(C::green, dark, 0.16, 0.16));
        QCOMPARE(added.alpha(), 255);
        // The two marks must differ, otherwise the letters read from them below could not tell a
        // deletion from an addition.
        QVERIFY(added != deleted && added.green() > added.red());
        QStringList rows;
        for (const StyledText::Row &row : styled.rows) {
            QString marks(10, u'.');
            QString colours(10, u'.');
            for (const QTextLayout::FormatRange &range : row.formats) {
                // The bounds are checked before the range is used as an index into the
                // ten-character strings.
                QVERIFY(range.start >= 0 && range.length > 0 && range.start + range.length <= 10);
                const QTextCharFormat &format = range.format;
                // No background property means no mark. A background of another colour becomes a
                // question mark, which matches no expected string.
                const QChar mark = !format.hasProperty(QTextFormat::BackgroundBrush) ? u'.'
                                   : format.background().color() == deleted          ? u'-'
                                   : format.background().color() == added            ? u'+'
                                                                                     : u'?';
                const QChar colour = format.foreground().color() == keywordColor ? u'k' : u'.';
                // Each format overwrites both letters. A mark laid over the keyword as a separate
                // format without the keyword colour would turn its "k" back into a dot and fail
                // the check below.
                for (int i = range.start; i < range.start + range.length; ++i) {
                    marks[i] = mark;
                    colours[i] = colour;
                }
            }
            rows.append(marks);
            QCOMPARE(colours, QStringLiteral("kkk......."));
        }
        QCOMPARE(rows.join(u'|'), expected);
        // The row tints stay as they were.
        QCOMPARE(styled.rows.at(0).background.has_value(), kinds.at(0) != RowKind::context);
    }

    void composedColours()
    {
        QCOMPARE(CodeStyling::composed(QColor(255, 255, 255), QColor(0, 0, 0, 0)), QColor(255, 255, 255));
        QCOMPARE(CodeStyling::composed(QColor(255, 255, 255), QColor(0, 0, 0)), QColor(0, 0, 0));
        // At half opacity red goes from 200 to 100, green from 100 to about 178 (50 plus 127.5),
        // and blue stays 0. The check allows a difference of one for rounding.
        const QColor half = CodeStyling::composed(QColor(200, 100, 0), QColor::fromRgbF(0, 1, 0, 0.5));
        // A translucent colour over an opaque one must give an opaque result, because the marks
        // are used as finished backgrounds.
        QCOMPARE(half.alpha(), 255);
        QVERIFY(qAbs(half.red() - 100) <= 1 && qAbs(half.green() - 178) <= 1 && half.blue() == 0);
    }

    void commentsOnSourceContent()
    {
        RenderRequest request;
        request.text = QStringLiteral("a\nb\n");
        // Reaches past the three rows of the text, so it must be cut. The request is not a diff,
        // which shows that comment tints apply to source content too.
        request.commentedLineRanges = {{2, 5}};
        std::unique_ptr<SyntaxHighlighter> highlighter = std::make_unique<FakeHighlighter>();
        const StyledText styled = StylingPass::styleAll(request, highlighter);
        QCOMPARE(styled.rows.size(), 3);
        QVERIFY(!styled.rows.at(0).background);
        QCOMPARE(styled.rows.at(1).background, std::optional(tint(Palette::Color::teal, false, 0.26, 0.17)));
        // The empty row after the final newline holds no characters and gets no tint.
        QVERIFY(!styled.rows.at(2).background);
    }

    // These requests carry no row kinds, so the style has to be derived from how each line begins.
    void rawDiffLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<std::optional<QColor>>("foreground");
        QTest::addColumn<std::optional<QColor>>("background");
        QTest::addColumn<bool>("bold");

        using C = Palette::Color;
        for (const bool dark : {false, true}) {
            const Palette::Appearance a = appearanceOf(dark);
            const QString suffix = dark ? QStringLiteral(" dark") : QStringLiteral(" light");
            const auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(QString::fromLatin1(name) + suffix));
            };
            const std::optional<QColor> none;
            // Text colour and background shared by the lines that describe files rather than
            // content.
            const auto metadata = std::pair{std::optional(Palette::color(C::secondaryLabel, a)),
                                            std::optional(tint(C::secondaryLabel, dark, 0.10, 0.06))};
            row("addition") << "+added" << dark << std::optional(Palette::textColor(C::green, a))
                            << std::optional(tint(C::green, dark, 0.18, 0.12)) << false;
            row("deletion") << "-removed" << dark << std::optional(Palette::textColor(C::red, a))
                            << std::optional(tint(C::red, dark, 0.20, 0.12)) << false;
            row("hunk header") << "@@ -1,2 +1,3 @@ f()" << dark
                               << std::optional(Palette::textColor(C::blue, a))
                               << std::optional(tint(C::blue, dark, 0.18, 0.10)) << false;
            // Begins with a plus sign like an added line, so the longer prefix has to be
            // recognised first. The same holds for the old file line and its minus signs.
            row("new file line") << "+++ b/file.c" << dark << metadata.first << metadata.second << false;
            row("old file line") << "--- a/file.c" << dark << metadata.first << metadata.second << false;
            row("diff --git") << "diff --git a/x b/x" << dark << metadata.first << metadata.second << false;
            row("index") << "index 83db48f..bf269f4 100644" << dark << metadata.first << metadata.second
                         << false;
            row("rename to") << "rename to y" << dark << metadata.first << metadata.second << false;
            row("binary") << "Binary files a/x and b/x differ" << dark << metadata.first << metadata.second
                          << false;
            row("context") << " context" << dark << none << none << false;
            // Lines that begin with a triangle are file headers. The open and the closed triangle
            // get the same style, and they are the only bold rows in the table.
            row("expanded header") << "\u25BE src/file.c" << dark
                                   << std::optional(Palette::color(C::label, a))
                                   << std::optional(tint(C::secondaryLabel, dark, 0.14, 0.08)) << true;
            row("collapsed header") << "\u25B8 src/file.c  \u00B7  Added" << dark
                                    << std::optional(Palette::color(C::label, a))
                                    << std::optional(tint(C::secondaryLabel, dark, 0.14, 0.08)) << true;
        }
    }

    void rawDiffLines()
    {
        QFETCH(QString, line);
        QFETCH(bool, dark);
        QFETCH(std::optional<QColor>, foreground);
        QFETCH(std::optional<QColor>, background);
        QFETCH(bool, bold);

        // The line once as the last row and once with a terminator: both styled alike.
        for (const QString &text : {line, line + QStringLiteral("\nnext")}) {
            std::unique_ptr<SyntaxHighlighter> highlighter = std::make_unique<FakeHighlighter>();
            const StyledText styled = StylingPass::styleAll(diffRequest(text, {}, {}, dark), highlighter);
            const StyledText::Row &row = styled.rows.at(0);
            QCOMPARE(row.background, background);
            // No expected text colour means that the row must have no format at all, not one that
            // merely lacks a colour.
            if (!foreground) {
                QVERIFY(row.formats.isEmpty());
                continue;
            }
            QCOMPARE(row.formats.size(), 1);
            QCOMPARE(row.formats.at(0).start, 0);
            // The format spans the line without its terminator, so the length is the same for both
            // texts.
            QCOMPARE(row.formats.at(0).length, line.size());
            QCOMPARE(row.formats.at(0).format.foreground().color(), *foreground);
            QCOMPARE(row.formats.at(0).format.fontWeight() == QFont::Bold, bold);
        }
        const DiffLineStyle style(line, dark);
        // Bold header lines are checked through the styled text above only; the others must get
        // the same colours from DiffLineStyle directly.
        if (!bold) {
            QCOMPARE(style.foreground, foreground);
            QCOMPARE(style.background, background);
        }
    }

    void rowsInViewAreStyledFirst()
    {
        // Ten files of ten rows; the rows in view are those of the seventh.
        QStringList rows;
        QList<CodeHighlightSpan> spans;
        LineMap lines;
        for (int file = 0; file < 10; ++file) {
            QStringList fileLines;
            for (int line = 1; line <= 10; ++line) {
                rows << QStringLiteral("int f%1_%2;").arg(file).arg(line);
                fileLines << rows.last();
                // Line numbers start again at 1 in each file, because each span carries its own
                // file text.
                lines << line;
            }
            spans << CodeHighlightSpan{file * 10 + 1, file * 10 + 10, QStringLiteral("c"),
                                       fileLines.join(u'\n') + u'\n', std::nullopt};
        }
        RenderRequest request = diffRequest(rows.join(u'\n'), spans);
        request.primaryLineMap = lines;
        auto fake = std::make_unique<FakeHighlighter>();
        FakeHighlighter *observer = fake.get();
        std::unique_ptr<SyntaxHighlighter> highlighter = std::move(fake);
        Recorder recorder;
        // Rows 61 to 70 belong to the file with index 6, so this view lies wholly inside it and
        // touches no other file.
        recorder.visible = {63, 68};
        StylingPass::run(request, highlighter, recorder);

        // Every row comes in its tint before the highlighter answers anything.
        QVERIFY(tintsCameFirst(recorder, request));
        // The file in view goes to the highlighter first, its neighbours below next, and its rows
        // are handed over on their own, first.
        QCOMPARE(observer->requests.value(0), spans[6].primaryText.value());
        // Reading with a default instead of indexing makes a missing request fail the comparison
        // rather than stop the program.
        QCOMPARE(observer->requests.value(1), spans[7].primaryText.value());
        const QList<StylingPass::Piece> colours = coloured(recorder);
        // Pieces count rows from 0, so 60 is row 61, the first row of the seventh file. The whole
        // file arrives in one piece, not only the six rows in view.
        QCOMPARE(colours.value(0).firstRow, 60);
        QCOMPARE(colours.value(0).rows.size(), 10);
        QVERIFY(recorder.lastSeen);
        // Every row is handed over once with its syntax colours.
        QList<int> seen(100, 0);
        for (const StylingPass::Piece &piece : colours) {
            for (qsizetype i = 0; i < piece.rows.size(); ++i) {
                ++seen[piece.firstRow + i];
                // Each row begins with "int", so a row without formats would be one delivered
                // without its colours.
                QVERIFY(!piece.rows[i].formats.isEmpty());
            }
        }
        QCOMPARE(seen, QList<int>(100, 1));
    }

    void rowsInViewOfALongFileComeFirst_data()
    {
        QTest::addColumn<RowRange>("visible");
        // Whether a beginning of the file is expected to be highlighted before the whole file.
        QTest::addColumn<bool>("firstLook");
        // One file of 200 rows after two plain rows; a comment opens on row 3 of the file and
        // closes on row 6, so that the rows in view depend on rows before them.
        QTest::newRow("file start in view") << RowRange{1, 30} << true;
        QTest::newRow("view inside the file") << RowRange{20, 50} << true;
        QTest::newRow("view in the file's second half") << RowRange{150, 180} << false;
    }

    void rowsInViewOfALongFileComeFirst()
    {
        QFETCH(RowRange, visible);
        QFETCH(bool, firstLook);
        QStringList rows{QStringLiteral("header"), QStringLiteral("header")};
        QStringList fileLines;
        // The two header rows have no file line, so row r shows line r - 2 and the span runs from
        // row 3 to row 202.
        LineMap lines{std::nullopt, std::nullopt};
        for (int line = 1; line <= 200; ++line) {
            fileLines << (line == 3   ? QStringLiteral("/* int a%1;").arg(line)
                          : line == 6 ? QStringLiteral("int b%1; */ int c;").arg(line)
                                      : QStringLiteral("int f%1;").arg(line));
            lines << line;
        }
        rows << fileLines;
        const QString file = fileLines.join(u'\n') + u'\n';
        RenderRequest request = diffRequest(
            rows.join(u'\n'), {CodeHighlightSpan{3, 202, QStringLiteral("c"), file, std::nullopt}});
        request.primaryLineMap = lines;
        auto fake = std::make_unique<FakeHighlighter>();
        FakeHighlighter *observer = fake.get();
        std::unique_ptr<SyntaxHighlighter> highlighter = std::move(fake);
        Recorder recorder;
        recorder.visible = visible;
        StylingPass::run(request, highlighter, recorder);

        // Pieces applied in order end as the whole styling.
        const StyledText whole = StylingPass::styleAll(request, highlighter);
        // Two views of the same deliveries: in this list a later piece replaces an earlier one,
        // while firstSeen keeps the first coloured version of each row.
        QList<StyledText::Row> applied(whole.rows.size());
        QList<StyledText::Row> firstSeen(whole.rows.size());
        QList<bool> seen(whole.rows.size(), false);
        QVERIFY(tintsCameFirst(recorder, request));
        for (const StylingPass::Piece &piece : std::as_const(recorder.pieces)) {
            for (qsizetype i = 0; i < piece.rows.size(); ++i)
                applied[piece.firstRow + i] = piece.rows[i];
        }
        for (const StylingPass::Piece &piece : coloured(recorder)) {
            for (qsizetype i = 0; i < piece.rows.size(); ++i) {
                // The exchange sets the flag and returns its old value, so a row is stored on its
                // first coloured arrival and later pieces leave it alone.
                if (!std::exchange(seen[piece.firstRow + i], true))
                    firstSeen[piece.firstRow + i] = piece.rows[i];
            }
        }
        // Rows may arrive more than once, first with tints and later with colours, but the last
        // state must equal the styling made in one go.
        QCOMPARE(applied, whole.rows);
        // The rows in view are styled as in the whole file the first time their colours come.
        for (int row = visible.first; row <= visible.last; ++row)
            QCOMPARE(firstSeen[row - 1], whole.rows[row - 1]);
        // The first look is a beginning of the file, asked for before the whole file.
        QCOMPARE(observer->requests.first() != file, firstLook);
        // Holds for both kinds of first request, since a file also starts with itself. The pass
        // ran before styleAll on this highlighter, so the first entry in the log is the pass's
        // own.
        QVERIFY(file.startsWith(observer->requests.first()));
        QVERIFY(observer->requests.contains(file));
    }

    void passStopsWhenNoLongerWanted()
    {
        QStringList rows;
        QList<CodeHighlightSpan> spans;
        // Ten files of two rows without file texts, so each span is highlighted as a block of its
        // own.
        for (int file = 0; file < 10; ++file) {
            rows << QStringLiteral("int a;") << QStringLiteral("int b;");
            spans << CodeHighlightSpan{file * 2 + 1, file * 2 + 2, QStringLiteral("c"), std::nullopt,
                                       std::nullopt};
        }
        auto fake = std::make_unique<FakeHighlighter>();
        FakeHighlighter *observer = fake.get();
        std::unique_ptr<SyntaxHighlighter> highlighter = std::move(fake);
        Recorder recorder;
        // The tints of every row, then the first file's colours.
        recorder.wantedFor = 2;
        StylingPass::run(diffRequest(rows.join(u'\n'), spans), highlighter, recorder);
        // The tints are the first delivery and the first colours the second. After that isWanted
        // returns false, and a third delivery would mean the answer was ignored.
        QCOMPARE(recorder.deliveries, 2);
        QVERIFY(!recorder.lastSeen);
        // Fewer than ten requests shows that the remaining files were not highlighted for nothing.
        // An exact number is not demanded.
        QVERIFY(observer->requests.size() < 10);
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its generated
// meta-object code has to be included below.
QTEST_MAIN(TestCodeStyling)
#include "tst_codestyling.moc"
