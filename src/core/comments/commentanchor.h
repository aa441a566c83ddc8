#pragma once

#include "reviewcomment.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

/// What a comment is anchored by when it is written: its quoted lines, the lines around them and
/// the identity of the whole file, so that the comment can be found again after the file changed.
namespace CommentAnchor {

/// How many lines above and below the range are kept.
inline constexpr int contextLines = 3;

/// The identity of a file's content: the git blob object name of the bytes (SHA-1 of
/// "blob {size}\0{bytes}", 40 lower-case hex digits), so that a repository holding the file can
/// give its text back.
QString contentIdentity(QByteArrayView bytes);
/// The same for a text, taken as its UTF-8 bytes.
QString contentIdentity(QStringView text);

/// The lines [startLine, endLine] (1-based, inclusive) of the text without their line ends,
/// joined by LF, as the review quotes a selection; empty when out of range.
QString quotedLines(QStringView text, qint64 startLine, qint64 endLine);

/// The anchor of lines [startLine, endLine] of the text: up to `contextLines` lines on each side
/// (without their line ends) and the text's content identity.
ReviewComment::Anchor capture(QStringView text, qint64 startLine, qint64 endLine);

} // namespace CommentAnchor
