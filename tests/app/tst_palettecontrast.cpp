#include "codeview/overlays/diffsectionheaderbar.h"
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

const char *nameOf(Appearance appearance)
{
    return appearance == Appearance::dark ? "dark" : "light";
}

QColor over(const QColor &above, const QColor &below)
{
    return Contrast::composited(above, below);
}

struct Surface {
    const char *name;
    QColor fill; // opaque
};

/// Every opaque background the application draws text on in the appearance, as its widgets paint it.
QList<Surface> surfaces(Appearance appearance)
{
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
    RenderRequest request;
    request.text = text;
    request.contentKind = CodeContentKind::diff;
    request.rowKinds = kinds;
    request.appearance = appearance;
    std::unique_ptr<SyntaxHighlighter> highlighter; // a diff without spans is never highlighted
    const StyledText styled = StylingPass::styleAll(request, highlighter);
    const QColor base = Palette::color(C::textBackground, appearance);
    QList<std::tuple<QString, QColor, QColor>> rows;
    for (qsizetype i = 0; i < styled.rows.size() && i < names.size(); ++i) {
        const StyledText::Row &row = styled.rows.at(i);
        const QColor background = row.background ? over(*row.background, base) : base;
        QColor foreground = Palette::color(C::text, appearance);
        if (!row.formats.isEmpty() && row.formats.first().format.hasProperty(QTextFormat::ForegroundBrush))
            foreground = row.formats.first().format.foreground().color();
        rows.append({names.at(i), foreground, background});
    }
    return rows;
}

} // namespace

class TestPaletteContrast : public QObject {
    Q_OBJECT

private slots:
    void ratio_data()
    {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<qreal>("expected");
        QTest::newRow("black on white") << QColor(0, 0, 0) << QColor(255, 255, 255) << 21.0;
        QTest::newRow("white on black") << QColor(255, 255, 255) << QColor(0, 0, 0) << 21.0;
        QTest::newRow("a colour on itself") << QColor(120, 30, 200) << QColor(120, 30, 200) << 1.0;
        // #767676 is the lightest grey that reads at 4.5:1 on white.
        QTest::newRow("grey on white") << QColor(0x76, 0x76, 0x76) << QColor(255, 255, 255) << 4.54;
        // Half-transparent black shows as #7f7f7f on white, 4.00:1.
        QTest::newRow("translucent text is composited")
            << QColor(0, 0, 0, 128) << QColor(255, 255, 255) << 4.00;
        QTest::newRow("invisible text") << QColor(0, 0, 0, 0) << QColor(255, 255, 255) << 1.0;
        QTest::newRow("the background's alpha is ignored")
            << QColor(0, 0, 0) << QColor(255, 255, 255, 10) << 21.0;
        QTest::newRow("blue on white") << QColor(0, 122, 255) << QColor(255, 255, 255) << 4.02;
    }

    void ratio()
    {
        QFETCH(QColor, text);
        QFETCH(QColor, background);
        QFETCH(qreal, expected);
        QVERIFY2(qAbs(Contrast::ratio(text, background) - expected) < 0.01,
                 qPrintable(QString::number(Contrast::ratio(text, background))));
    }

    void textReadsOnItsBackground_data()
    {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("background");

        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            const auto row = [&](const QString &text, const QString &background) -> QTestData & {
                return QTest::newRow(
                    qPrintable(QStringLiteral("%1: %2 on %3").arg(nameOf(appearance), text, background)));
            };
            for (const TextRole &role : textRoles(appearance)) {
                for (const Surface &surface : surfaces(appearance))
                    row(role.name, surface.name) << role.color << surface.fill;
            }

            // A header bar's badge: its tint as text on a capsule of the tint over the bar.
            const std::pair<const char *, C> badges[] = {
                {"green", C::green},   {"red", C::red},   {"purple", C::purple},
                {"orange", C::orange}, {"blue", C::blue},
            };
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
            row(QStringLiteral("white"), QStringLiteral("destructive button"))
                << QColor(Qt::white) << Palette::fillUnderWhiteText(C::red);
            const QPalette widgets = Palette::widgetPalette(QApplication::palette(), appearance);
            if (appearance == Appearance::dark) {
                row(QStringLiteral("highlighted text"), QStringLiteral("selection"))
                    << widgets.color(QPalette::HighlightedText) << widgets.color(QPalette::Highlight);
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
            const QString document = QStringLiteral("a\nb\nc\nd\ne\nf\ng\nh");
            for (const auto &[name, foreground, background] :
                 styledRows(document, kinds, kindNames, appearance))
                row(name + QStringLiteral(" text"), name) << foreground << background;

            // A raw diff without row kinds: each line in its colour on its tint.
            const QStringList lines = {"\u25BE src/file.c",  "+added",  "-removed", "@@ -1,2 +1,3 @@",
                                       "diff --git a/x b/x", " context"};
            const QStringList lineNames = {"raw diff header line", "raw added line",    "raw deleted line",
                                           "raw hunk header",      "raw metadata line", "raw context line"};
            for (const auto &[name, foreground, background] :
                 styledRows(lines.join(u'\n'), {}, lineNames, appearance))
                row(name + QStringLiteral(" text"), name) << foreground << background;
        }
    }

    void textReadsOnItsBackground()
    {
        QFETCH(QColor, text);
        QFETCH(QColor, background);
        const qreal ratio = Contrast::ratio(text, background);
        QVERIFY2(ratio >= Contrast::minimumTextRatio,
                 qPrintable(QStringLiteral("%1 on %2: %3:1")
                                .arg(text.name(QColor::HexArgb), background.name(QColor::HexArgb))
                                .arg(ratio, 0, 'f', 2)));
    }
};

QTEST_MAIN(TestPaletteContrast)
#include "tst_palettecontrast.moc"
