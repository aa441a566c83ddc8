#pragma once

#include <QList>
#include <QString>

/// highlight.js run directly in node, without the application around it: the reference that the
/// highlighting figures are judged against, measured in the same run.
namespace HighlightBaseline {

struct Text {
    QString text;
    QString language;
};

struct Result {
    double meanMs = -1; // negative when node or highlight.js could not run
    double minMs = -1;
    int texts = 0;         // texts highlight.js knows the language of
    qint64 characters = 0; // UTF-16 units of those texts
};

/// Milliseconds one node process needs to highlight all the texts one after another (warm: the
/// grammars are compiled by a run before the timed ones). With `niceness`, node runs that much
/// below this program, as the application's workers do: on a machine busy with other work the
/// two then get the same share of it.
Result measure(const QList<Text> &texts, int runs = 3, int niceness = 0);

} // namespace HighlightBaseline
