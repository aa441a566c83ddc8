/*
 * Checks the text that stands for a key sequence, with modifiers spelled out and arrows and Return
 * drawn as symbols.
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
        // "PgUp" contains "Up", the name the arrow row turns into a symbol, and must stay whole.
        QTest::newRow("a key named like a symbol's prefix")
            << QKeySequence(Qt::Key_PageUp) << QStringLiteral("PgUp");
    }

    void shortcutText()
    {
        QFETCH(QKeySequence, sequence);
        QFETCH(QString, text);
#ifdef Q_OS_MACOS
        // Skipping leaves the function, so no row is compared on macOS.
        QSKIP("macOS writes its own modifier symbols");
#endif
        QCOMPARE(ShortcutText::of(sequence), text);
    }
};

QTEST_MAIN(TestShortcutText)
#include "tst_shortcuttext.moc"
