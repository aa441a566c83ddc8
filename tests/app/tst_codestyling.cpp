#include "highlighting/codestyling.h"
#include "highlighting/difflinestyle.h"

#include <QTextDocument>
#include <QtTest>

using RowKind = SideBySideDocument::RowKind;
using LineMap = QList<std::optional<int>>;
using RowRange = std::pair<int, int>;

namespace {

const QColor keywordColor(200, 0, 0);
const QColor commentColor(120, 120, 120);
const QColor spanAColor(0, 0, 200);
const QColor spanBColor(0, 150, 0);

/// A highlighter whose colours depend on context the way real ones do: language "c" colours
/// block comments (which may span lines) and the word "int"; languages "a" and "b" colour every
/// non-space character; "mangle" answers other characters; anything else is refused.
class FakeHighlighter : public SyntaxHighlighter {
public:
    QStringList requests;

    void setIgnoreIllegals(bool) override {}
    bool setTheme(const QString &) override { return true; }

    std::optional<StyledText> highlight(const QString &text, const std::optional<QString> &language) override
    {
        requests.append(text);
        if (!language)
            return std::nullopt;
        if (*language == u"mangle")
            return StyledText::plain(text.toUpper() + u'!');
        QList<QTextLayout::FormatRange> formats;
        const auto add = [&](qsizetype start, qsizetype length, const QColor &color) {
            QTextCharFormat format;
            format.setForeground(color);
            format.setFontWeight(QFont::Bold); // the styling must drop it
            formats.append(QTextLayout::FormatRange{int(start), int(length), format});
        };
        if (*language == u"a" || *language == u"b") {
            for (qsizetype i = 0; i < text.size(); ++i) {
                if (!text.at(i).isSpace())
                    add(i, 1, *language == u"a" ? spanAColor : spanBColor);
            }
        } else if (*language == u"c") {
            for (qsizetype i = 0; i < text.size();) {
                if (text.mid(i, 2) == u"/*") {
                    const qsizetype close = text.indexOf(u"*/", i + 2);
                    const qsizetype end = close < 0 ? text.size() : close + 2;
                    add(i, end - i, commentColor);
                    i = end;
                } else if (text.mid(i, 3) == u"int" && (i + 3 == text.size() || !text.at(i + 3).isLetter())) {
                    add(i, 3, keywordColor);
                    i += 3;
                } else {
                    ++i;
                }
            }
        } else {
            return std::nullopt;
        }
        return StyledText::fromFormats(text, formats);
    }
};

/// One letter per character of the row: k keyword, c comment, a/b span colours, . plain.
QString describeRow(const StyledText &styled, int row)
{
    const QList<StyledText::RowRange> ranges = StyledText::rowRanges(styled.text);
    QString description(ranges.at(row - 1).length, u'.');
    for (const QTextLayout::FormatRange &range : styled.rows.at(row - 1).formats) {
        if (range.start + range.length > description.size())
            return QStringLiteral("format beyond row %1").arg(row);
        const QColor color = range.format.foreground().color();
        const QChar letter = color == keywordColor   ? u'k'
                             : color == commentColor ? u'c'
                             : color == spanAColor   ? u'a'
                             : color == spanBColor   ? u'b'
                                                     : u'?';
        for (int i = range.start; i < range.start + range.length; ++i)
            description[i] = letter;
    }
    return description;
}

QString describe(const StyledText &styled)
{
    QStringList rows;
    for (int row = 1; row <= styled.rows.size(); ++row)
        rows.append(describeRow(styled, row));
    return rows.join(u'|');
}

bool hasBoldOrItalic(const StyledText &styled)
{
    for (const StyledText::Row &row : styled.rows) {
        for (const QTextLayout::FormatRange &range : row.formats) {
            if (range.format.hasProperty(QTextFormat::FontWeight)
                || range.format.hasProperty(QTextFormat::FontItalic))
                return true;
        }
    }
    return false;
}

QColor tint(Palette::Color color, bool dark, qreal darkAlpha, qreal lightAlpha)
{
    return Palette::color(color, dark ? Palette::Appearance::dark : Palette::Appearance::light,
                          dark ? darkAlpha : lightAlpha);
}

Palette::Appearance appearanceOf(bool dark)
{
    return dark ? Palette::Appearance::dark : Palette::Appearance::light;
}

/// A keyword format on the first three characters of the first row, as a highlighted base.
StyledText withKeywordOnFirstRow(const QString &text)
{
    QTextCharFormat keyword;
    keyword.setForeground(keywordColor);
    return StyledText::fromFormats(text, {QTextLayout::FormatRange{0, 3, keyword}});
}

} // namespace

class TestCodeStyling : public QObject {
    Q_OBJECT

private slots:
    void themeNamePerAppearance()
    {
        QCOMPARE(CodeStyling::themeName(Palette::Appearance::light), QStringLiteral("github"));
        QCOMPARE(CodeStyling::themeName(Palette::Appearance::dark), QStringLiteral("github-dark"));
    }

    void rowRanges_data()
    {
        // Rows must be the blocks QTextDocument makes of the text, or formats land on wrong rows.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // start:length+terminator per row
        QTest::newRow("empty") << QString() << "0:0+0";
        QTest::newRow("LF") << QStringLiteral("ab\ncd") << "0:2+1 3:2+0";
        QTest::newRow("final LF leaves an empty row") << QStringLiteral("ab\n") << "0:2+1 3:0+0";
        QTest::newRow("CR LF is one terminator") << QStringLiteral("ab\r\ncd") << "0:2+2 4:2+0";
        QTest::newRow("lone CR") << QStringLiteral("a\rb") << "0:1+1 2:1+0";
        QTest::newRow("paragraph separator") << QStringLiteral("a\u2029b") << "0:1+1 2:1+0";
        QTest::newRow("line separator stays inside the row") << QStringLiteral("a\u2028b") << "0:3+0";
    }

    void rowRanges()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QStringList rows;
        for (const StyledText::RowRange &range : StyledText::rowRanges(text))
            rows.append(
                QStringLiteral("%1:%2+%3").arg(range.start).arg(range.length).arg(range.terminatorLength));
        QCOMPARE(rows.join(u' '), expected);

        QTextDocument document;
        document.setPlainText(text);
        QCOMPARE(document.blockCount(), rows.size());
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
        QTest::newRow("overlap clipped to begin after the earlier span")
            << QList{span(1, 3, "a"), span(2, 4, "b")} << "aa|aa|aa|bb";
        QTest::newRow("equal starts: the earlier in the input wins")
            << QList{span(2, 3, "a"), span(2, 4, "b")} << "..|aa|aa|bb";
        QTest::newRow("equal starts, other input order")
            << QList{span(2, 4, "b"), span(2, 3, "a")} << "..|bb|bb|bb";
        QTest::newRow("wholly covered span dropped")
            << QList{span(1, 4, "a"), span(2, 3, "b")} << "aa|aa|aa|aa";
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
        const std::optional<StyledText> styled =
            CodeStyling::spanHighlightedString(text, spans, {}, {}, QStringLiteral("github"), highlighter);
        QVERIFY(styled);
        QCOMPARE(styled->text, text);
        QCOMPARE(describe(*styled), expected);
        QVERIFY(!hasBoldOrItalic(*styled));
    }

    void rowsInTheirWholeFile_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("primaryText");
        QTest::addColumn<LineMap>("primaryLineMap");
        QTest::addColumn<std::optional<QString>>("secondaryText");
        QTest::addColumn<LineMap>("secondaryLineMap");
        QTest::addColumn<QString>("expected");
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
        QTest::newRow("CR LF rows keep their CR and are highlighted alone")
            << QStringLiteral("header\nmiddle int\r\nmore")
            << std::optional(QStringLiteral("int a;\r\n/* start\r\nmiddle int\r\nmore\r\nend */\r\n"))
            << LineMap{std::nullopt, 3, 4} << std::optional<QString>() << LineMap{}
            << "......|.......kkk|cccc" << QStringList{QStringLiteral("middle int\r")};
        QTest::newRow("line map pointing past the file")
            << QStringLiteral("header\nint x") << std::optional(QStringLiteral("int x\n"))
            << LineMap{std::nullopt, 7} << std::optional<QString>() << LineMap{} << "......|kkk.."
            << QStringList{QStringLiteral("int x")};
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
        const int rows = int(text.count(u'\n')) + 1;
        const QList<CodeHighlightSpan> spans{
            CodeHighlightSpan{2, rows, QStringLiteral("c"), primaryText, secondaryText}};
        const std::optional<StyledText> styled = CodeStyling::spanHighlightedString(
            text, spans, primaryLineMap, secondaryLineMap, QStringLiteral("github"), highlighter);
        QVERIFY(styled);
        QCOMPARE(styled->text, text);
        QCOMPARE(describe(*styled), expected);
        // Whole files are highlighted once; only unmatched rows on their own.
        QStringList alone = observer->requests;
        alone.removeAll(primaryText.value_or(QString()));
        alone.removeAll(secondaryText.value_or(QString()));
        QCOMPARE(alone, highlightedAlone);
    }

    void highlighterWithOtherCharactersFallsBackToPlain()
    {
        const QString text = QStringLiteral("header\nrow two\nrow three");
        std::unique_ptr<SyntaxHighlighter> highlighter = std::make_unique<FakeHighlighter>();
        const QList<CodeHighlightSpan> spans{CodeHighlightSpan{
            2, 3, QStringLiteral("mangle"), QStringLiteral("row two\nrow three\n"), std::nullopt}};
        const std::optional<StyledText> styled = CodeStyling::spanHighlightedString(
            text, spans, LineMap{std::nullopt, 1, 2}, {}, QStringLiteral("github"), highlighter);
        // Nothing, or the text without a single format: either way the view shows it plain.
        if (styled) {
            QCOMPARE(styled->text, text);
            QCOMPARE(*styled, StyledText::plain(text));
        }
    }

    void sourceText()
    {
        std::unique_ptr<SyntaxHighlighter> highlighter = std::make_unique<FakeHighlighter>();
        auto *fake = static_cast<FakeHighlighter *>(highlighter.get());
        const QString text = QStringLiteral("int a;\n/* x\nint */");
        std::optional<StyledText> styled = CodeStyling::highlightedSourceText(
            text, QStringLiteral("c"), QStringLiteral("github"), highlighter);
        QVERIFY(styled);
        QCOMPARE(describe(*styled), QStringLiteral("kkk...|cccc|cccccc"));
        QVERIFY(!hasBoldOrItalic(*styled));

        // A refused language is retried with detection once; the fake refuses that too.
        fake->requests.clear();
        QVERIFY(!CodeStyling::highlightedSourceText(text, QStringLiteral("unknown"), QStringLiteral("github"),
                                                    highlighter));
        QCOMPARE(fake->requests.size(), 2);

        // Over the limit the highlighter is not even asked.
        fake->requests.clear();
        QVERIFY(!CodeStyling::highlightedSourceText(QString(1'500'001, u'a'), QStringLiteral("c"),
                                                    QStringLiteral("github"), highlighter));
        QVERIFY(fake->requests.isEmpty());
    }

    void sizeLimit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("within");
        QTest::newRow("ASCII at the limit") << QString(1'500'000, u'a') << true;
        QTest::newRow("ASCII one byte over") << QString(1'500'001, u'a') << false;
        QTest::newRow("two-byte characters at the limit") << QString(750'000, u'\u00e9') << true;
        QTest::newRow("two-byte characters over") << QString(750'001, u'\u00e9') << false;
        QTest::newRow("three-byte characters at the limit") << QString(500'000, u'\u20ac') << true;
        QTest::newRow("three-byte characters over") << QString(500'000, u'\u20ac') + u'a' << false;
        QTest::newRow("surrogate pairs count four bytes")
            << QStringLiteral("\U0001F600").repeated(375'000) << true;
        QTest::newRow("surrogate pairs over") << QStringLiteral("\U0001F600").repeated(375'001) << false;
    }

    void sizeLimit()
    {
        QFETCH(QString, text);
        QFETCH(bool, within);
        QCOMPARE(CodeStyling::isWithinSizeLimit(text), within);
        QCOMPARE(text.toUtf8().size() <= CodeStyling::highlightByteLimit, within);
    }

    void rowKindTints_data()
    {
        QTest::addColumn<RowKind>("kind");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<std::optional<QColor>>("background");
        QTest::addColumn<std::optional<QColor>>("foreground"); // none: the syntax colour stays

        using C = Palette::Color;
        for (const bool dark : {false, true}) {
            const Palette::Appearance appearance = appearanceOf(dark);
            const char *suffix = dark ? " dark" : " light";
            const auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(QString::fromLatin1(name) + QLatin1String(suffix)));
            };
            row("fileHeader") << RowKind::fileHeader << dark
                              << std::optional(tint(C::secondaryLabel, dark, 0.05, 0.03))
                              << std::optional<QColor>();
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

        const QString text = QStringLiteral("int x\ntail");
        const StyledText styled = CodeStyling::withContentStyling(
            withKeywordOnFirstRow(text), CodeContentKind::diff, std::nullopt, {}, {kind}, appearanceOf(dark));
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
            QCOMPARE(covered, 5);
        } else {
            QCOMPARE(formats.size(), 1);
            QCOMPARE(formats.at(0).format.foreground().color(), keywordColor);
        }
        // Rows beyond the row kinds keep their colours and get no tint.
        QCOMPARE(styled.rows.at(1), StyledText::Row{});
    }

    void backgroundPrecedence_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QList<RowRange>>("comments");
        QTest::addColumn<std::optional<RowRange>>("focus");
        QTest::addColumn<QList<std::optional<QColor>>>("expected");

        using C = Palette::Color;
        for (const bool dark : {false, true}) {
            const std::optional<QColor> green = tint(C::green, dark, 0.15, 0.10);
            const std::optional<QColor> teal = tint(C::teal, dark, 0.26, 0.17);
            const std::optional<QColor> yellow = tint(C::yellow, dark, 0.24, 0.20);
            const QString suffix = dark ? QStringLiteral(" dark") : QStringLiteral(" light");
            QTest::newRow(qPrintable("row tints only" + suffix))
                << dark << QList<RowRange>{} << std::optional<RowRange>() << QList{green, green, green};
            QTest::newRow(qPrintable("comment over row tint" + suffix))
                << dark << QList<RowRange>{{2, 3}} << std::optional<RowRange>() << QList{green, teal, teal};
            QTest::newRow(qPrintable("focus over comment" + suffix))
                << dark << QList<RowRange>{{1, 2}} << std::optional<RowRange>{{2, 2}}
                << QList{teal, yellow, green};
            QTest::newRow(qPrintable("comment from row 0 or below starts at row 1" + suffix))
                << dark << QList<RowRange>{{-3, 1}} << std::optional<RowRange>() << QList{teal, green, green};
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

        const QString text = QStringLiteral("one\ntwo\nthree");
        const StyledText styled = CodeStyling::withContentStyling(
            StyledText::plain(text), CodeContentKind::diff, focus, comments,
            {RowKind::addition, RowKind::addition, RowKind::addition}, appearanceOf(dark));
        QList<std::optional<QColor>> backgrounds;
        for (const StyledText::Row &row : styled.rows)
            backgrounds.append(row.background);
        QCOMPARE(backgrounds, expected);
    }

    void commentsOnSourceContent()
    {
        const StyledText styled = CodeStyling::withContentStyling(StyledText::plain(QStringLiteral("a\nb\n")),
                                                                  CodeContentKind::source, std::nullopt,
                                                                  {{2, 5}}, {}, Palette::Appearance::light);
        QCOMPARE(styled.rows.size(), 3);
        QVERIFY(!styled.rows.at(0).background);
        QCOMPARE(styled.rows.at(1).background, std::optional(tint(Palette::Color::teal, false, 0.26, 0.17)));
        // The empty row after the final newline holds no characters and gets no tint.
        QVERIFY(!styled.rows.at(2).background);
    }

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
            const auto metadata = std::pair{std::optional(Palette::color(C::secondaryLabel, a)),
                                            std::optional(tint(C::secondaryLabel, dark, 0.10, 0.06))};
            row("addition") << "+added" << dark << std::optional(Palette::color(C::green, a))
                            << std::optional(tint(C::green, dark, 0.18, 0.12)) << false;
            row("deletion") << "-removed" << dark << std::optional(Palette::color(C::red, a))
                            << std::optional(tint(C::red, dark, 0.20, 0.12)) << false;
            row("hunk header") << "@@ -1,2 +1,3 @@ f()" << dark << std::optional(Palette::color(C::blue, a))
                               << std::optional(tint(C::blue, dark, 0.18, 0.10)) << false;
            row("new file line") << "+++ b/file.c" << dark << metadata.first << metadata.second << false;
            row("old file line") << "--- a/file.c" << dark << metadata.first << metadata.second << false;
            row("diff --git") << "diff --git a/x b/x" << dark << metadata.first << metadata.second << false;
            row("index") << "index 83db48f..bf269f4 100644" << dark << metadata.first << metadata.second
                         << false;
            row("rename to") << "rename to y" << dark << metadata.first << metadata.second << false;
            row("binary") << "Binary files a/x and b/x differ" << dark << metadata.first << metadata.second
                          << false;
            row("context") << " context" << dark << none << none << false;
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
            const StyledText styled = CodeStyling::withContentStyling(
                StyledText::plain(text), CodeContentKind::diff, std::nullopt, {}, {}, appearanceOf(dark));
            const StyledText::Row &row = styled.rows.at(0);
            QCOMPARE(row.background, background);
            if (!foreground) {
                QVERIFY(row.formats.isEmpty());
                continue;
            }
            QCOMPARE(row.formats.size(), 1);
            QCOMPARE(row.formats.at(0).start, 0);
            QCOMPARE(row.formats.at(0).length, line.size());
            QCOMPARE(row.formats.at(0).format.foreground().color(), *foreground);
            QCOMPARE(row.formats.at(0).format.fontWeight() == QFont::Bold, bold);
        }
        const DiffLineStyle style(line, dark);
        if (!bold) {
            QCOMPARE(style.foreground, foreground);
            QCOMPARE(style.background, background);
        }
    }

    void characterRange_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<RowRange>("rows");
        QTest::addColumn<std::optional<CodeStyling::CharacterRange>>("expected");
        using R = CodeStyling::CharacterRange;
        const QString text = QStringLiteral("ab\ncd\nef");
        QTest::newRow("empty text") << QString() << RowRange{1, 1} << std::optional<R>();
        QTest::newRow("one row with its terminator") << text << RowRange{2, 2} << std::optional(R{3, 3});
        QTest::newRow("last row has no terminator") << text << RowRange{3, 3} << std::optional(R{6, 2});
        QTest::newRow("row 0 counts as row 1") << text << RowRange{0, 1} << std::optional(R{0, 3});
        QTest::newRow("upper bound below lower") << text << RowRange{2, 1} << std::optional(R{3, 3});
        QTest::newRow("range past the end stops at the end")
            << text << RowRange{2, 9} << std::optional(R{3, 5});
        QTest::newRow("range starting after the text") << text << RowRange{4, 5} << std::optional<R>();
        QTest::newRow("CR LF terminator")
            << QStringLiteral("ab\r\ncd") << RowRange{1, 1} << std::optional(R{0, 4});
        QTest::newRow("no row after a final newline")
            << QStringLiteral("ab\n") << RowRange{2, 2} << std::optional<R>();
    }

    void characterRange()
    {
        QFETCH(QString, text);
        QFETCH(RowRange, rows);
        QFETCH(std::optional<CodeStyling::CharacterRange>, expected);
        QCOMPARE(CodeStyling::characterRange(rows, text), expected);
    }
};

QTEST_MAIN(TestCodeStyling)
#include "tst_codestyling.moc"
