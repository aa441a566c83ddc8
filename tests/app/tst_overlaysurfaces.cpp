/*
 * Paints each overlay widget by itself onto an image filled with a glaring colour and checks that
 * its surface has exactly the expected fill. The table holds a factory, a size and a fill for
 * every overlay in light and dark; the test makes the widget, gives it the palette, renders it and
 * reads one pixel. A surface that let anything through would mix in the colour beneath and miss
 * its fill.
 */
#include "codeview/commentbutton.h"
#include "codeview/find/codefindbar.h"
#include "codeview/overlays/diffsectionheaderbar.h"
#include "comments/inlinecommentcomposer.h"
#include "comments/reviewcommentscontroller.h"
#include "navigation/referencesdropdownview.h"
#include "theme/glass.h"
#include "theme/palette.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <functional>
#include <memory>

using Appearance = Palette::Appearance;

namespace {

using OverlayMaker = std::function<QWidget *()>;

/// What is under an overlay: a colour none of them has.
const QColor underneath(255, 0, 255);

} // namespace

// QFETCH and addColumn need the type known to Qt's meta-type system. The macro has to stand
// outside any namespace and before the first use of the type in a column.
Q_DECLARE_METATYPE(OverlayMaker)

class TestOverlaySurfaces : public QObject {
    Q_OBJECT

private slots:
    void nothingUnderAnOverlayShowsThrough_data()
    {
        QTest::addColumn<OverlayMaker>("make");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("fill");
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            const bool dark = appearance == Appearance::dark;
            const auto row = [&](const char *name, OverlayMaker make, QSize size, const QColor &fill) {
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(name, dark ? "dark" : "light")))
                    << make << size << dark << fill;
            };
            const QColor glass = Glass::fill(appearance);
            const OverlayMaker headerBar = [] { return new DiffSectionHeaderBar; };
            const OverlayMaker composer = [] { return new InlineCommentComposer(nullptr); };
            const OverlayMaker findBar = [] { return new CodeFindBar; };
            const OverlayMaker dropdown = [] { return new ReferencesDropdownView; };
            row("file header bar", headerBar, QSize(600, 38), DiffSectionHeaderBar::fill(appearance));
            row("inline composer", composer, QSize(360, 120), glass);
            row("find bar", findBar, QSize(320, 34), glass);
            row("references dropdown", dropdown, QSize(460, 120), glass);
            // It sits over the gutter's numbers or beside the selected text.
            const OverlayMaker commentButton = [] { return new CommentButton; };
            row("comment button", commentButton, QSize(30, 30),
                Palette::color(Palette::Color::controlBackground, appearance));
        }
    }

    void nothingUnderAnOverlayShowsThrough()
    {
        QFETCH(OverlayMaker, make);
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        QFETCH(QColor, fill);
        // The factories give the widget no parent, so the test owns it and deletes it even when a
        // check fails.
        const std::unique_ptr<QWidget> overlay(make());
        overlay->setPalette(
            Palette::widgetPalette(QApplication::palette(), dark ? Appearance::dark : Appearance::light));
        overlay->resize(size);
        overlay->ensurePolished();
        // The shadow is drawn around the surface, not on it; rendering it would shift the surface.
        overlay->setGraphicsEffect(nullptr);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(underneath);
        // Only what the overlay paints itself, over what lies beneath it.
        overlay->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Inside the rounded edge, above and beside the overlay's contents.
        const QPoint inside(size.width() / 2, 4);
        // name() leaves out the alpha, so the expected fill is checked separately for being
        // opaque.
        QCOMPARE(image.pixelColor(inside).name(), fill.name());
        QCOMPARE(fill.alpha(), 255);
    }
};

QTEST_MAIN(TestOverlaySurfaces)
#include "tst_overlaysurfaces.moc"
