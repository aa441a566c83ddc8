/*
 * Checks that text stays readable on the backgrounds it is painted on, in the light and the dark
 * appearance. Helpers collect fills and text colours from the palette, the header bar and the
 * styling pass, and flatten translucent tints onto what lies beneath them. The data slots pair
 * these colours into named rows, and the test slots compare the contrast ratio of a pair with
 * Contrast::minimumTextRatio. Two further tests pin down Contrast::ratio and Contrast::readable
 * themselves with known values, and another compares the tint of changed words with that of their
 * row.
 */
#include "codeview/find/codefinder.h"
#include "codeview/overlays/diffsectionheaderbar.h"
#include "highlighting/highlighttheme.h"
#include "highlighting/renderrequest.h"
#include "highlighting/stylingpass.h"
#include "highlighting/syntaxhighlighter.h"
#include "theme/contrast.h"
#include "theme/glass.h"
#include "theme/palette.h"

#include <QApplication>
#include <QtTest>

#include <memory>

using Appearance = Palette::Appearance;
using C = Palette::Color;
using RowKind = SideBySideDocument::RowKind;

namespace {

// Gives the prefix that keeps the light and dark rows of one test apart by name; a value other
// than dark counts as light.
const char *nameOf(Appearance appearance)
{
    return appearance == Appearance::dark ? "dark" : "light";
}

// The order of the arguments matters: the first colour is painted on top of the second. The lower
// one should be opaque, since a ratio ignores the alpha of a background.
QColor over(const QColor &above, const QColor &below)
{
    // Black at alpha 128 over white, for example, leaves 255 × (1 − 128/255) = 127 in each
    // channel.
    return Contrast::composited(above, below);
}

// The name ends up in the title of a test row. The fill has to be flattened before it is stored
// here, because Contrast::ratio takes a background as if it were opaque.
struct Surface {
    const char *name;
    QColor fill; // opaque
};

/// Every opaque background the application draws text on in the appearance, as its widgets paint it.
QList<Surface> surfaces(Appearance appearance)
{
    // The widget palette is derived from the application's own, so the window and tool tip colours
    // tested here depend on the palette of the running QApplication.
    const QPalette widgets = Palette::widgetPalette(QApplication::palette(), appearance);
    const QColor text = Palette::color(C::textBackground, appearance);
    const QColor window = widgets.color(QPalette::Window);
    const QColor glass = Glass::fill(appearance);
    // The comments pane's body is the text background at 42 % over the window; its cards are the
    // control background at 50 % (95 % when selected) over the body.
    const QColor body = over(Palette::color(C::textBackground, appearance, 0.42), window);
    // The references dropdown's rows: the control background at 45 % (90 % hovered) over the glass.
    return {
        {"text background (code, gutter, snippets)", text},
        {"control background", Palette::color(C::controlBackground, appearance)},
        {"window (toolbar, welcome, comments header)", window},
        {"tool tip", widgets.color(QPalette::ToolTipBase)},
        {"glass (composer, find bar, dropdown, status line, sheets)", glass},
        {"file header bar", DiffSectionHeaderBar::fill(appearance)},
        {"hovered file header bar", DiffSectionHeaderBar::fill(appearance, true)},
        {"comments pane body", body},
        {"comment card", over(Palette::color(C::controlBackground, appearance, 0.5), body)},
        {"selected comment card", over(Palette::color(C::controlBackground, appearance, 0.95), body)},
        {"reference row", over(Palette::color(C::controlBackground, appearance, 0.45), glass)},
        {"hovered reference row", over(Palette::color(C::controlBackground, appearance, 0.9), glass)},
    };
}

// Unlike the fill of a Surface, this colour may keep its alpha: Contrast::ratio composites text
// over the background before it measures.
struct TextRole {
    const char *name;
    QColor color;
};

/// The colours text is drawn in on any of the surfaces.
QList<TextRole> textRoles(Appearance appearance)
{
    QList<TextRole> roles = {
        {"label", Palette::color(C::label, appearance)},
        {"secondaryLabel", Palette::color(C::secondaryLabel, appearance)},
        {"tertiaryLabel", Palette::color(C::tertiaryLabel, appearance)},
        {"quaternaryLabel", Palette::color(C::quaternaryLabel, appearance)},
        {"text", Palette::color(C::text, appearance)},
        {"placeholder text",
         Palette::widgetPalette(QApplication::palette(), appearance).color(QPalette::PlaceholderText)},
    };
    // Tints are looked up with Palette::textColor below, not Palette::color, so what is tested is
    // the tint as text and not the tint as a fill.
    const std::pair<const char *, C> tints[] = {
        {"green text", C::green},   {"red text", C::red},       {"blue text", C::blue},
        {"orange text", C::orange}, {"purple text", C::purple}, {"teal text", C::teal},
        {"yellow text", C::yellow}, {"accent text", C::accent},
    };
    for (const auto &[name, tint] : tints)
        roles.append({name, Palette::textColor(tint, appearance)});
    return roles;
}

/// The foreground and background of every row of a diff as the styling gives them, the text
/// colour standing in where a row keeps its syntax colours.
QList<std::tuple<QString, QColor, QColor>> styledRows(const QString &text, const QList<RowKind> &kinds,
                                                      const QStringList &names, Appearance appearance)
{
    // Rows and names are matched by index, so names needs one entry for each line of the text, in
    // the same order. With an empty list of kinds the styling has only the text of the lines to go
    // by.
    RenderRequest request;
    request.text = text;
    request.contentKind = CodeContentKind::diff;
    request.rowKinds = kinds;
    request.appearance = appearance;
    std::unique_ptr<SyntaxHighlighter> highlighter; // a diff without spans is never highlighted
    const StyledText styled = StylingPass::styleAll(request, highlighter);
    const QColor base = Palette::color(C::textBackground, appearance);
    QList<std::tuple<QString, QColor, QColor>> rows;
    // Stops at the shorter of the two lists: a styled row without a name gives no test row.
    for (qsizetype i = 0; i < styled.rows.size() && i < names.size(); ++i) {
        const StyledText::Row &row = styled.rows.at(i);
        // A row without a background of its own shows the text background; a translucent tint is
        // flattened onto it.
        const QColor background = row.background ? over(*row.background, base) : base;
        QColor foreground = Palette::color(C::text, appearance);
        // The first format range stands for the row's colour. The property is asked for first
        // because foreground() on a format without that brush gives a default brush, whose colour
        // is black, and the row would be tested with a colour it is not drawn in.
        if (!row.formats.isEmpty() && row.formats.first().format.hasProperty(QTextFormat::ForegroundBrush))
            foreground = row.formats.first().format.foreground().color();
        rows.append({names.at(i), foreground, background});
    }
    return rows;
}

// codeBackgrounds() fills this by position and the members share one type, so a change of their
// order here compiles even when the initialiser no longer matches. Change both together.
struct CodeBackgrounds {
    QColor plain;
    QColor added;
    QColor addedWords;
    QColor deleted;
    QColor deletedWords;
    QColor commented;
    QColor focused;
};

/// The backgrounds code is drawn on, as the styling paints them: the text background, the tints
/// of added and deleted rows and of their changed words, and the comment and focus tints.
CodeBackgrounds codeBackgrounds(Appearance appearance)
{
    RenderRequest request;
    // Five lines, each there to bring out one row background; the second and third also carry a
    // changed word.
    request.text = QStringLiteral("context\nadded word\ndeleted word\ncommented\nfocused");
    request.contentKind = CodeContentKind::diff;
    // The commented and the focused line are context rows, so that the tint found on them is the
    // comment or focus tint and not mixed with that of an added or deleted row.
    request.rowKinds = {RowKind::context, RowKind::addition, RowKind::deletion, RowKind::context,
                        RowKind::context};
    request.changedWords = {CodeChangedWords{2, {{6, 10}}}, CodeChangedWords{3, {{8, 12}}}};
    request.commentedLineRanges = {{4, 4}};
    request.focusedLineRange = RowRange{5, 5};
    request.appearance = appearance;
    std::unique_ptr<SyntaxHighlighter> highlighter;
    const StyledText styled = StylingPass::styleAll(request, highlighter);
    const QColor base = Palette::color(C::textBackground, appearance);
    // An index past the last row yields a default row without a background, hence the base colour.
    // value() returns a copy, and binding the reference to a member of it keeps that copy alive
    // until the lambda returns.
    const auto rowFill = [&](qsizetype row) {
        const std::optional<QColor> &background = styled.rows.value(row).background;
        return background ? over(*background, base) : base;
    };
    // Where no mark is drawn, the row's own fill: the check that marks stand out then fails.
    const auto markFill = [&](qsizetype row, int offset) {
        // Takes the first range that covers the offset and has a background; the end is exclusive,
        // so a range from 6 of length 4 covers 6 to 9. The mark is flattened onto the row's fill,
        // not the base, since it is drawn on a row that is already tinted.
        for (const QTextLayout::FormatRange &range : styled.rows.value(row).formats) {
            if (range.start <= offset && offset < range.start + range.length
                && range.format.hasProperty(QTextFormat::BackgroundBrush))
                return over(range.format.background().color(), rowFill(row));
        }
        return rowFill(row);
    };
    // In the order of the members of CodeBackgrounds. Offsets 6 and 8 are the first letters of the
    // changed words marked above.
    return {rowFill(0), rowFill(1), markFill(1, 6), rowFill(2), markFill(2, 8), rowFill(3), rowFill(4)};
}

// Puts names to the backgrounds for tests that try a text colour on all of them;
// changedWordsStandOutFromTheirRow_data() uses the struct instead, as it needs particular pairs.
QList<Surface> codeSurfaces(Appearance appearance)
{
    const CodeBackgrounds code = codeBackgrounds(appearance);
    return {
        {"the text background", code.plain},          {"an added row", code.added},
        {"added changed words", code.addedWords},     {"a deleted row", code.deleted},
        {"deleted changed words", code.deletedWords}, {"a commented row", code.commented},
        {"the focused rows", code.focused},
    };
}

// Shared by the slots that test a text and background pair. A failing QVERIFY2 returns from this
// function and not from its caller, so a slot should call it as its last step.
void verifyReads(const QColor &text, const QColor &background)
{
    // The text may be translucent, the background must already be opaque.
    const qreal ratio = Contrast::ratio(text, background);
    QVERIFY2(ratio >= Contrast::minimumTextRatio,
             qPrintable(QStringLiteral("%1 on %2: %3:1")
                            .arg(text.name(QColor::HexArgb), background.name(QColor::HexArgb))
                            .arg(ratio, 0, 'f', 2)));
}

} // namespace

// Qt Test fills a table from the slot whose name ends in _data and runs the matching slot once for
// each row. QFETCH finds a value by column name and type, so both must agree with addColumn, and
// the values must be streamed in the order of the columns.
class TestPaletteContrast : public QObject {
    Q_OBJECT

private slots:
    void ratio_data()
    {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<qreal>("expected");
        // The top of the scale: (1 + 0.05) / (0 + 0.05) = 21. The next row swaps the colours and
        // expects the same, so the ratio does not depend on which one is the text.
        QTest::newRow("black on white") << QColor(0, 0, 0) << QColor(255, 255, 255) << 21.0;
        QTest::newRow("white on black") << QColor(255, 255, 255) << QColor(0, 0, 0) << 21.0;
        QTest::newRow("a colour on itself") << QColor(120, 30, 200) << QColor(120, 30, 200) << 1.0;
        // #767676 is the lightest grey that reads at 4.5:1 on white.
        QTest::newRow("grey on white") << QColor(0x76, 0x76, 0x76) << QColor(255, 255, 255) << 4.54;
        // Half-transparent black shows as #7f7f7f on white, 4.00:1.
        QTest::newRow("translucent text is composited")
            << QColor(0, 0, 0, 128) << QColor(255, 255, 255) << 4.00;
        // With alpha 0 the text composites to the background itself, which leaves equal colours
        // and the lowest ratio, 1.
        QTest::newRow("invisible text") << QColor(0, 0, 0, 0) << QColor(255, 255, 255) << 1.0;
        // There is nothing known beneath a background to flatten it onto. This is the rule that
        // obliges the helpers above to composite their fills first.
        QTest::newRow("the background's alpha is ignored")
            << QColor(0, 0, 0) << QColor(255, 255, 255, 10) << 21.0;
        QTest::newRow("blue on white") << QColor(0, 122, 255) << QColor(255, 255, 255) << 4.02;
    }

    void ratio()
    {
        QFETCH(QColor, text);
        QFETCH(QColor, background);
        QFETCH(qreal, expected);
        // The expected values are rounded to two decimals, so a difference below 0.01 is allowed:
        // 4.54 accepts anything between 4.53 and 4.55.
        QVERIFY2(qAbs(Contrast::ratio(text, background) - expected) < 0.01,
                 qPrintable(QString::number(Contrast::ratio(text, background))));
    }

    void readable_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QList<QColor>>("backgrounds");
        QTest::addColumn<QColor>("expected"); // invalid: a changed colour that just reads
        const QColor white(255, 255, 255);
        const QColor black(0, 0, 0);
        // A default-constructed QColor is not valid, which sends readable() to its checks of
        // properties instead of an exact comparison.
        const QColor invalid;
        QTest::newRow("a colour that reads stays")
            << QColor(0x76, 0x76, 0x76) << QList{white} << QColor(0x76, 0x76, 0x76);
        // Nearly white, yet returned unchanged: with an empty list there is nothing it has to read
        // on.
        QTest::newRow("no backgrounds") << QColor(250, 250, 250) << QList<QColor>() << QColor(250, 250, 250);
        QTest::newRow("darker on light backgrounds") << QColor(0x30, 0x8c, 0xc6) << QList{white} << invalid;
        QTest::newRow("the darkest background counts")
            << QColor(0xd7, 0x3a, 0x49) << QList{white, QColor(255, 196, 193), QColor(235, 249, 238)}
            << invalid;
        // For light text the lighter background, (84, 74, 25), is the harder one, the mirror image
        // of the row above.
        QTest::newRow("lighter on dark backgrounds")
            << QColor(0x8b, 0x94, 0x9e) << QList{QColor(30, 30, 30), QColor(84, 74, 25)} << invalid;
        // A grey has no hue, and Qt reports it as −1, so this row also covers the hue clamp in
        // readable().
        QTest::newRow("a grey stays grey") << QColor(0x90, 0x90, 0x90) << QList{white} << invalid;
        // Even black reaches only about 3.55:1 on this grey. The result is then black itself,
        // which can be compared exactly although it misses the minimum.
        QTest::newRow("black when no lightness reads")
            << QColor(90, 0, 0) << QList{QColor(100, 100, 100)} << black;
        // No colour reads on both: white gets about 1.67:1 on the light grey, and black about
        // 1.42:1 on the dark one.
        QTest::newRow("white when no lightness reads")
            << QColor(60, 60, 60) << QList{QColor(40, 40, 40), QColor(200, 200, 200)} << white;
    }

    void readable()
    {
        QFETCH(QColor, color);
        QFETCH(QList<QColor>, backgrounds);
        QFETCH(QColor, expected);
        const QColor readable = Contrast::readable(color, backgrounds);
        // Rows with a fixed result end here; the checks below are for colours that had to change.
        if (expected.isValid()) {
            QCOMPARE(readable, expected);
            return;
        }
        // The lowest ratio over the backgrounds, so a colour passes when it reads on the hardest
        // of them. It starts at 21, the highest ratio there is.
        const auto worst = [&](const QColor &candidate) {
            qreal ratio = 21;
            for (const QColor &background : backgrounds)
                ratio = std::min(ratio, Contrast::ratio(candidate, background));
            return ratio;
        };
        QVERIFY2(worst(readable) >= Contrast::minimumTextRatio, qPrintable(readable.name()));
        // Only as far as it must: a step back toward the colour no longer reads.
        const bool darker = readable.lightnessF() < color.lightnessF();
        // Moves the lightness 2/255 back toward the original: a colour darkened to 0.400 is tried
        // again at about 0.408. A grey's hue of −1 is raised to 0, which changes nothing as its
        // saturation is 0.
        const QColor stepBack =
            QColor::fromHslF(std::max(0.0f, readable.hslHueF()), readable.hslSaturationF(),
                             readable.lightnessF() + (darker ? 1 : -1) * 2.0f / 255);
        QVERIFY2(worst(stepBack) < Contrast::minimumTextRatio, qPrintable(readable.name()));
        // The same colour, only darker or lighter.
        QVERIFY(qAbs(readable.hslHueF() - color.hslHueF()) < 0.01);
        // Hue and saturation get some slack because conversion between RGB and HSL rounds; the
        // alpha is not converted and must match exactly.
        QVERIFY(qAbs(readable.hslSaturationF() - color.hslSaturationF()) < 0.02);
        QCOMPARE(readable.alpha(), color.alpha());
    }

    void textReadsOnItsBackground_data()
    {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("background");

        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            // Adds a row whose title starts with the appearance and returns it, so that the caller
            // streams the text colour and then the background into it.
            const auto row = [&](const QString &text, const QString &background) -> QTestData & {
                return QTest::newRow(
                    qPrintable(QStringLiteral("%1: %2 on %3").arg(nameOf(appearance), text, background)));
            };
            // Tries all combinations: 14 roles on 12 surfaces make 168 rows for each appearance.
            for (const TextRole &role : textRoles(appearance)) {
                for (const Surface &surface : surfaces(appearance))
                    row(role.name, surface.name) << role.color << surface.fill;
            }

            // A header bar's badge: its tint as text on a capsule of the tint over the bar.
            const std::pair<const char *, C> badges[] = {
                {"green", C::green},   {"red", C::red},   {"purple", C::purple},
                {"orange", C::orange}, {"blue", C::blue},
            };
            // The capsule is translucent over the bar, so it is flattened first, here onto the
            // bar's hovered fill (the argument true).
            for (const auto &[name, tint] : badges) {
                row(QStringLiteral("%1 badge text").arg(name), QStringLiteral("its capsule"))
                    << Palette::textColor(tint, appearance)
                    << over(DiffSectionHeaderBar::badgeFill(tint, appearance),
                            DiffSectionHeaderBar::fill(appearance, true));
            }

            // White text on prominent and destructive buttons, the welcome view's open button and
            // selected text.
            row(QStringLiteral("white"), QStringLiteral("prominent button"))
                << QColor(Qt::white) << Palette::fillUnderWhiteText(C::accent);
            // fillUnderWhiteText takes no appearance, so these two button fills are the same in
            // the light and the dark pass.
            row(QStringLiteral("white"), QStringLiteral("destructive button"))
                << QColor(Qt::white) << Palette::fillUnderWhiteText(C::red);
            const QPalette widgets = Palette::widgetPalette(QApplication::palette(), appearance);
            // Selected code and the selections of lists, menus and fields, in a focused window and
            // in one behind it.
            for (const auto &[group, groupName] :
                 {std::pair(QPalette::Active, "active"), std::pair(QPalette::Inactive, "inactive")}) {
                row(QStringLiteral("highlighted text"), QStringLiteral("%1 selection").arg(groupName))
                    << widgets.color(group, QPalette::HighlightedText)
                    << widgets.color(group, QPalette::Highlight);
            }
            if (appearance == Appearance::dark) {
                row(QStringLiteral("button text"), QStringLiteral("button"))
                    << widgets.color(QPalette::ButtonText) << widgets.color(QPalette::Button);
            }

            // The rows of a review document: the text (or the row's own colour) on its tint.
            const QList<RowKind> kinds = {RowKind::fileHeader,  RowKind::hunkBreak, RowKind::context,
                                          RowKind::addition,    RowKind::deletion,  RowKind::filler,
                                          RowKind::placeholder, RowKind::blank};
            const QStringList kindNames = {"file header row", "hunk break row", "context row",
                                           "added row",       "deleted row",    "filler row",
                                           "placeholder row", "blank row"};
            // Eight lines to go with the eight kinds and eight names by index: line d, index 3, is
            // the addition and is reported as "added row". A new kind needs an entry in all three.
            const QString document = QStringLiteral("a\nb\nc\nd\ne\nf\ng\nh");
            for (const auto &[name, foreground, background] :
                 styledRows(document, kinds, kindNames, appearance))
                row(name + QStringLiteral(" text"), name) << foreground << background;

            // A raw diff without row kinds: each line in its colour on its tint.
            const QStringList lines = {"\u25BE src/file.c",  "+added",  "-removed", "@@ -1,2 +1,3 @@",
                                       "diff --git a/x b/x", " context"};
            // Parallel to the lines above, six of each.
            const QStringList lineNames = {"raw diff header line", "raw added line",    "raw deleted line",
                                           "raw hunk header",      "raw metadata line", "raw context line"};
            for (const auto &[name, foreground, background] :
                 styledRows(lines.join(u'\n'), {}, lineNames, appearance))
                row(name + QStringLiteral(" text"), name) << foreground << background;
        }
    }

    void codeReadsOnEveryBackgroundItIsDrawnOn_data()
    {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("background");
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            RenderRequest request;
            // The request serves here to find the theme's name, so the appearance has to be set
            // before themeName() is asked; otherwise both passes would look up the theme of the
            // default appearance.
            request.appearance = appearance;
            const HighlightTheme theme = *HighlightTheme::named(request.themeName());
            // Plain code has an empty format and so falls back to the text colour below. The
            // language variable scope is added by hand beside those that scopes() lists.
            QList<std::pair<QString, QTextCharFormat>> tokens = {
                {QStringLiteral("plain code"), QTextCharFormat()},
                {QStringLiteral("variable.language token"), theme.format(QStringList{"variable.language"})},
            };
            for (const QString &scope : HighlightTheme::scopes())
                tokens.append({scope + QStringLiteral(" token"), theme.format(QStringList{scope})});
            const QList<Surface> backgrounds = codeSurfaces(appearance);
            const QColor base = Palette::color(C::textBackground, appearance);
            // as_const keeps the loop from detaching the list, which would copy it if it were
            // shared.
            for (const auto &[name, format] : std::as_const(tokens)) {
                // A scope that the theme gives no foreground is drawn in the text colour, so it is
                // tested with that.
                const QColor color = format.hasProperty(QTextFormat::ForegroundBrush)
                                         ? format.foreground().color()
                                         : Palette::color(C::text, appearance);
                for (const Surface &surface : backgrounds)
                    QTest::newRow(qPrintable(
                        QStringLiteral("%1: %2 on %3").arg(nameOf(appearance), name, surface.name)))
                        << color << surface.fill;
                // Where the theme gives a scope a background of its own (a diff file's added and
                // removed lines shown as source).
                if (format.hasProperty(QTextFormat::BackgroundBrush))
                    QTest::newRow(qPrintable(
                        QStringLiteral("%1: %2 on its own background").arg(nameOf(appearance), name)))
                        << color << over(format.background().color(), base);
            }
        }
    }

    void codeReadsOnEveryBackgroundItIsDrawnOn()
    {
        QFETCH(QColor, text);
        QFETCH(QColor, background);
        verifyReads(text, background);
    }

    void findMatchesRead_data()
    {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("background");
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            // Two match states on seven code backgrounds make 14 rows for each appearance. A match
            // brings its own text colour, so the syntax colours play no part here.
            for (const bool active : {false, true}) {
                const CodeFinder::MatchColors match = CodeFinder::matchColors(appearance, active);
                for (const Surface &surface : codeSurfaces(appearance))
                    QTest::newRow(
                        qPrintable(QStringLiteral("%1: %2 on %3")
                                       .arg(nameOf(appearance),
                                            active ? QStringLiteral("active match") : QStringLiteral("match"),
                                            surface.name)))
                        << match.text << over(match.background, surface.fill);
            }
        }
    }

    /// Matched text reads on its match, whatever row the match is on.
    void findMatchesRead()
    {
        QFETCH(QColor, text);
        QFETCH(QColor, background);
        verifyReads(text, background);
    }

    void changedWordsStandOutFromTheirRow_data()
    {
        QTest::addColumn<QColor>("words");
        QTest::addColumn<QColor>("row");
        QTest::addColumn<QColor>("plain");
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            // Both rows compare colours from the same styling pass: the words with their row, and
            // the row with plain code.
            const CodeBackgrounds code = codeBackgrounds(appearance);
            QTest::newRow(qPrintable(QStringLiteral("%1: added").arg(nameOf(appearance))))
                << code.addedWords << code.added << code.plain;
            QTest::newRow(qPrintable(QStringLiteral("%1: deleted").arg(nameOf(appearance))))
                << code.deletedWords << code.deleted << code.plain;
        }
    }

    /// A changed word stands out from its row at least as much as the row does from unchanged code.
    void changedWordsStandOutFromTheirRow()
    {
        QFETCH(QColor, words);
        QFETCH(QColor, row);
        QFETCH(QColor, plain);
        // If a row stands at 1.15:1 from plain code, its changed words need at least 1.15:1 from
        // the row. A missing mark gives 1:1 and fails as soon as the row itself is tinted.
        const qreal wordsFromRow = Contrast::ratio(words, row);
        const qreal rowFromPlain = Contrast::ratio(row, plain);
        QVERIFY2(wordsFromRow >= rowFromPlain, qPrintable(QStringLiteral("%1 on %2: %3, the row on %4: %5")
                                                              .arg(words.name(), row.name())
                                                              .arg(wordsFromRow, 0, 'f', 3)
                                                              .arg(plain.name())
                                                              .arg(rowFromPlain, 0, 'f', 3)));
    }

    void textReadsOnItsBackground()
    {
        QFETCH(QColor, text);
        QFETCH(QColor, background);
        verifyReads(text, background);
    }
};

// The macro creates the QApplication whose palette the helpers read. The moc file is included
// below because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestPaletteContrast)
#include "tst_palettecontrast.moc"
