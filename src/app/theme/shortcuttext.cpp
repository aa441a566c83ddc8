#include "theme/shortcuttext.h"

#include <QHash>

QString ShortcutText::of(const QKeySequence &sequence)
{
    QString text = sequence.toString(QKeySequence::NativeText);
    // Key names read worse than the symbols on the keys themselves.
    static const QList<std::pair<QString, QString>> symbols{
        {QStringLiteral("Up"), QStringLiteral("\u2191")},
        {QStringLiteral("Down"), QStringLiteral("\u2193")},
        {QStringLiteral("Left"), QStringLiteral("\u2190")},
        {QStringLiteral("Right"), QStringLiteral("\u2192")},
        {QStringLiteral("Return"), QStringLiteral("\u23CE")},
        {QStringLiteral("Enter"), QStringLiteral("\u23CE")},
    };
    for (const auto &[name, symbol] : symbols) {
        // A name must be the whole text or follow a plus: "Ctrl+Up" becomes "Ctrl+↑", while "PgUp"
        // stays as it is.
        if (text == name || text.endsWith(QLatin1Char('+') + name))
            text = text.left(text.size() - name.size()) + symbol;
    }
    return text;
}

QString ShortcutText::click(Qt::KeyboardModifiers modifiers)
{
    // The platform writes the modifiers of a key ("Ctrl+A", "⌘A"); they are all of it but the
    // key and the "+" that joins it on.
    QString names = QKeySequence(QKeyCombination(modifiers, Qt::Key_A)).toString(QKeySequence::NativeText);
    names.chop(1);
    if (names.endsWith(QLatin1Char('+')))
        names.chop(1);
    return names + QStringLiteral("-click");
}
