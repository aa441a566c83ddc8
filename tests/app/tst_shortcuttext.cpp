/*
 * Checks the text shown for a key sequence and for a click with modifiers held. Both tests are
 * driven by tables; the sequence test is skipped on macOS, while the click table carries a text
 * for each platform and the build decides which one is compared.
 */
#include "theme/shortcuttext.h"

#include <QtTest>

class TestShortcutText : public QObject {
    Q_OBJECT

private slots:
    void shortcutText_data()
    {
        QTest::addColumn<QKeySequence>("sequence");
        QTest::addColumn<QString>("text");
        QTest::newRow("letter") << QKeySequence(Qt::CTRL | Qt::Key_K) << QStringLiteral("Ctrl+K");
        QTest::newRow("arrow") << QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Up)
                               << QStringLiteral("Ctrl+Alt+\u2191");
        QTest::newRow("return") << QKeySequence(Qt::CTRL | Qt::Key_Return) << QStringLiteral("Ctrl+\u23CE");
        QTest::newRow("a key named like a symbol's prefix")
            << QKeySequence(Qt::Key_PageUp) << QStringLiteral("PgUp");
    }

    void shortcutText()
    {
        QFETCH(QKeySequence, sequence);
        QFETCH(QString, text);
#ifdef Q_OS_MACOS
        QSKIP("macOS writes its own modifier symbols");
#endif
        QCOMPARE(ShortcutText::of(sequence), text);
    }

    void clickText_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("elsewhere");
        QTest::addColumn<QString>("macOS");
        QTest::newRow("command") << Qt::KeyboardModifiers(Qt::ControlModifier) << QStringLiteral("Ctrl-click")
                                 << QStringLiteral("\u2318-click");
        // Qt maps ControlModifier to the Command key on macOS. The order differs as well: Shift
        // comes before Command there, but after Ctrl elsewhere.
        QTest::newRow("two modifiers")
            << (Qt::ControlModifier | Qt::ShiftModifier) << QStringLiteral("Ctrl+Shift-click")
            << QStringLiteral("\u21E7\u2318-click");
    }

    void clickText()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, elsewhere);
        QFETCH(QString, macOS);
#ifdef Q_OS_MACOS
        QCOMPARE(ShortcutText::click(modifiers), macOS);
#else
        QCOMPARE(ShortcutText::click(modifiers), elsewhere);
#endif
    }
};

QTEST_MAIN(TestShortcutText)
#include "tst_shortcuttext.moc"
