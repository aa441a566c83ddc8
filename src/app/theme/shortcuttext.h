#pragma once

#include <QKeySequence>
#include <QString>

/// How a keyboard shortcut is written in labels and tooltips: the platform's own notation
/// ("⌥⌘↑" on macOS, "Ctrl+Alt+↑" elsewhere), with arrows and Return as symbols everywhere.
namespace ShortcutText {

QString of(const QKeySequence &sequence);
/// How a click with modifier keys held is written, in the same notation: "Ctrl-click" elsewhere,
/// "⌘-click" on macOS (where Qt's Ctrl is the Command key).
QString click(Qt::KeyboardModifiers modifiers);

} // namespace ShortcutText
