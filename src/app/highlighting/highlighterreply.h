#pragma once

#include "highlighting/highlighttheme.h"
#include "highlighting/styledtext.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

/// The highlighter worker's answers, apart from the process that writes them: a JSON header line,
/// followed, when it says "ok", by "count" runs of three 32-bit values (start, end, key index).
/// Pure functions, so that they can be tested and fuzzed on bytes of any shape.
namespace HighlighterReply {

/// One answer (or the "ready" line) as read.
struct Message {
    QJsonObject header; // empty when the line is not a JSON object or its count cannot be a length
    QByteArray data;    // count × 12 bytes
};

/// The message that begins at `offset` in the bytes read so far, with `offset` moved past it;
/// none while it has not arrived whole.
std::optional<Message> take(const QByteArray &buffer, qsizetype &offset);

/// The runs of a valid answer (each starting at or after the end of the one before), packed.
QByteArray packedRuns(const QByteArray &data);
/// The answer's runs as the worker sent them.
QByteArray unpackedRuns(const QByteArray &packed);

/// The styled text of a worker answer, or nothing when the answer does not fit the text.
std::optional<StyledText> styledText(const QString &text, const QJsonArray &keys, const QByteArray &data,
                                     const HighlightTheme &theme);

} // namespace HighlighterReply
