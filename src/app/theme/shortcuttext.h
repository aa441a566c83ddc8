#pragma once

#include <QKeySequence>
#include <QString>

/// How a keyboard shortcut is written in labels and tooltips: the platform's own notation
/// ("⌥⌘↑" on macOS, "Ctrl+Alt+↑" elsewhere), with arrows and Return as symbols everywhere.
namespace ShortcutText {

QString of(const QKeySequence &sequence);

} // namespace ShortcutText
