/*
 * Checks that the application's desktop and dark appearances stay readable even where a desktop
 * theme has given kinds of widget their own palettes. A helper plays the theme by installing light
 * palettes per class; a test then applies an appearance and reads the palettes that newly made
 * widgets resolve to. The theme's palettes must come before the appearance, since the point is
 * that the appearance wins over them. These palettes belong to the one application the tests
 * share, and no cleanup here restores them, so each test applies the appearance it needs.
 */
#include "theme/contrast.h"
#include "theme/palette.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTextEdit>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

/// The kinds of widget a desktop theme gives palettes of its own, as Qt asks the theme for them.
const char *const themedClasses[] = {
    "QToolButton",      "QAbstractButton", "QCheckBox", "QRadioButton", "QHeaderView", "QAbstractItemView",
    "QMessageBoxLabel", "QTabBar",         "QLabel",    "QGroupBox",    "QMenu",       "QMenuBar",
    "QTextEdit",        "QTextControl",    "QLineEdit",
};

/// What a light desktop theme leaves behind: a palette of its own for each of those kinds.
void giveWidgetKindsLightThemePalettes()
{
    // Starts from the style's palette, so roles not set below, such as the highlight, keep the
    // style's colours.
    QPalette light = QApplication::style()->standardPalette();
    light.setColor(QPalette::Window, QColor(246, 245, 244));
    light.setColor(QPalette::Base, QColor(255, 255, 255));
    light.setColor(QPalette::Button, QColor(246, 245, 244));
    light.setColor(QPalette::WindowText, QColor(0, 0, 0));
    light.setColor(QPalette::Text, QColor(0, 0, 0));
    light.setColor(QPalette::ButtonText, QColor(0, 0, 0));
    // A palette set for a class name also holds for classes derived from it, and it wins over the
    // application's general palette. Setting the general palette alone would therefore leave these
    // widgets light.
    for (const char *className : themedClasses)
        QApplication::setPalette(light, className);
    QToolTip::setPalette(light);
}

// Exactly half counts as light. For example, (246, 245, 244) has a lightness of about 0.96, and
// (30, 30, 30) one of about 0.12.
bool isDark(const QColor &color)
{
    return color.lightnessF() < 0.5;
}

using WidgetMaker = std::function<QWidget *(QWidget *parent)>;

// Gives a maker for widgets whose constructor needs only a parent. The widget is made when the
// maker is called, after the palettes are set, and the caller deletes it.
template <typename Widget> WidgetMaker child()
{
    return [](QWidget *parent) { return new Widget(parent); };
}

} // namespace

// Lets a test data column hold a maker. The macro has to stand outside any namespace, hence its
// place after the helpers.
Q_DECLARE_METATYPE(WidgetMaker)

class TestAppearance : public QObject {
    Q_OBJECT

private slots:
    void desktopAppearanceGetsReadablePlaceholders()
    {
        Palette::applyDesktopAppearanceToApplication();
        QLineEdit field;
        field.setPlaceholderText(QStringLiteral("Find"));
        const QPalette palette = field.palette();
        QVERIFY(!isDark(palette.color(QPalette::Window))); // the desktop's light look stays
        // Measured against Base, the background a field draws its text on, not against the window
        // colour.
        QVERIFY(Contrast::ratio(palette.color(QPalette::PlaceholderText), palette.color(QPalette::Base))
                >= Contrast::minimumTextRatio);
    }

    // The row without a theme has to stay first: the others install class palettes that no row
    // takes away again.
    void desktopSelectionsRead_data()
    {
        QTest::addColumn<WidgetMaker>("make");
        QTest::addColumn<bool>("themePalettes");
        // Without a desktop theme the application's palette alone speaks; with one, the palettes it
        // gives the kinds of widget that show selections win over it.
        QTest::newRow("widget, no desktop theme") << child<QWidget>() << false;
        QTest::newRow("list") << child<QListWidget>() << true;
        QTest::newRow("menu") << child<QMenu>() << true;
        QTest::newRow("line edit") << child<QLineEdit>() << true;
        QTest::newRow("text edit") << child<QTextEdit>() << true;
        // Plain QWidget is not among the themed classes, so this row checks the application's own
        // palette while the others are in force.
        QTest::newRow("widget") << child<QWidget>() << true;
    }

    void desktopSelectionsRead()
    {
        QFETCH(WidgetMaker, make);
        QFETCH(bool, themePalettes);
        if (themePalettes)
            giveWidgetKindsLightThemePalettes();
        // Read after the theme has spoken and before the appearance deepens the colour, to have
        // the original hue to compare with. The 0.02 allowed below is a share of the colour
        // circle, about 7 degrees.
        const QColor desktopHighlight = QApplication::palette("QAbstractItemView").color(QPalette::Highlight);
        Palette::applyDesktopAppearanceToApplication();
        QMainWindow window;
        const std::unique_ptr<QWidget> widget(make(&window));
        const QPalette palette = widget->palette();
        // A selection in a window without focus is drawn from the Inactive group, so both have to
        // be readable.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            const QColor highlight = palette.color(group, QPalette::Highlight);
            const QColor text = palette.color(group, QPalette::HighlightedText);
            const qreal ratio = Contrast::ratio(text, highlight);
            QVERIFY2(
                ratio >= Contrast::minimumTextRatio,
                qPrintable(QStringLiteral("%1 on %2: %3:1").arg(text.name(), highlight.name()).arg(ratio)));
            // Still the desktop's selection colour, only deeper.
            QVERIFY2(qAbs(highlight.hslHueF() - desktopHighlight.hslHueF()) < 0.02,
                     qPrintable(QStringLiteral("%1 for %2").arg(highlight.name(), desktopHighlight.name())));
        }
        QVERIFY(!isDark(palette.color(QPalette::Window)));
    }

    // Each row names the pair of roles to check for that kind of widget. Testing both ends
    // matters: a dark background alone would also pass with dark text on it.
    void darkReachesEveryKindOfWidget_data()
    {
        QTest::addColumn<WidgetMaker>("make");
        QTest::addColumn<QPalette::ColorRole>("background");
        QTest::addColumn<QPalette::ColorRole>("foreground");
        // The values must be streamed in the order in which the columns were added.
        const auto row = [](const char *name, WidgetMaker make, QPalette::ColorRole background,
                            QPalette::ColorRole foreground) {
            QTest::newRow(name) << make << background << foreground;
        };
        // A header needs an orientation as well as a parent, so child() can't make it.
        const WidgetMaker header = [](QWidget *parent) { return new QHeaderView(Qt::Horizontal, parent); };
        // Leaves the parent out, so the dialog is a window of its own and doesn't inherit from the
        // main window. The test's unique_ptr is then its only owner.
        const WidgetMaker dialog = [](QWidget *) { return new QDialog; };
        row("menu bar", child<QMenuBar>(), QPalette::Window, QPalette::ButtonText);
        row("menu", child<QMenu>(), QPalette::Window, QPalette::WindowText);
        row("scroll bar", child<QScrollBar>(), QPalette::Button, QPalette::ButtonText);
        row("push button", child<QPushButton>(), QPalette::Button, QPalette::ButtonText);
        row("tool button", child<QToolButton>(), QPalette::Button, QPalette::ButtonText);
        row("check box", child<QCheckBox>(), QPalette::Window, QPalette::WindowText);
        row("label", child<QLabel>(), QPalette::Window, QPalette::WindowText);
        row("line edit", child<QLineEdit>(), QPalette::Base, QPalette::Text);
        row("text edit", child<QTextEdit>(), QPalette::Base, QPalette::Text);
        row("list", child<QListWidget>(), QPalette::Base, QPalette::Text);
        row("header", header, QPalette::Button, QPalette::ButtonText);
        row("tab bar", child<QTabBar>(), QPalette::Window, QPalette::WindowText);
        row("dialog", dialog, QPalette::Window, QPalette::WindowText);
    }

    void darkReachesEveryKindOfWidget()
    {
        QFETCH(WidgetMaker, make);
        QFETCH(QPalette::ColorRole, background);
        QFETCH(QPalette::ColorRole, foreground);
        // The desktop's theme has given its palettes before the application chooses the dark
        // appearance, which it does before it makes its first window.
        giveWidgetKindsLightThemePalettes();
        Palette::applyDarkAppearanceToApplication();
        QMainWindow window;
        // Declared after the window, so the widget is deleted first and takes itself off its
        // parent; the window doesn't delete it a second time.
        const std::unique_ptr<QWidget> widget(make(&window));
        const QPalette palette = widget->palette();
        QVERIFY2(isDark(palette.color(background)), qPrintable(palette.color(background).name()));
        QVERIFY2(!isDark(palette.color(foreground)), qPrintable(palette.color(foreground).name()));
        // Tooltips have a palette of their own, read here without showing one.
        QVERIFY(isDark(QToolTip::palette().color(QPalette::ToolTipBase)));
        QVERIFY(!isDark(QToolTip::palette().color(QPalette::ToolTipText)));
        // The style draws each control from the palette and nothing else.
        QCOMPARE(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
    }

    // Plays a theme change while a window is open: the bar is dark, turns light with the theme's
    // palettes, and has to turn dark again without a new call from the test.
    void darkComesBackAfterTheDesktopThemeChanges()
    {
        Palette::applyDarkAppearanceToApplication();
        QMainWindow window;
        QMenuBar *bar = window.menuBar();
        QVERIFY(isDark(bar->palette().color(QPalette::Window)));
        // A theme change: Qt gives the widget kinds the theme's palettes again and tells the windows.
        giveWidgetKindsLightThemePalettes();
        // Shows that the theme's palettes really took hold; otherwise the last checks would pass
        // with nothing restored.
        QVERIFY(!isDark(bar->palette().color(QPalette::Window)));
        QEvent change(QEvent::ThemeChange);
        // sendEvent() delivers at once and doesn't take ownership, so the event can live on the
        // stack.
        QApplication::sendEvent(&window, &change);
        // Waits, so the dark palettes may also come back from the event loop after the event has
        // been handled. The tooltip check has no wait of its own and needs them restored by then.
        QTRY_VERIFY(isDark(bar->palette().color(QPalette::Window)));
        QVERIFY(isDark(QToolTip::palette().color(QPalette::ToolTipBase)));
    }
};

QTEST_MAIN(TestAppearance)
#include "tst_appearance.moc"
