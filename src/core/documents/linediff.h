#pragma once

#include <QString>
#include <QStringView>

/// Patches between two texts that git never saw together (a text kept aside and the file as it is
/// now), made here instead of by a process per file. Lines are rows as LineEnds cuts them.
namespace LineDiff {

/// The hunks of a unified patch from `oldText` to `newText` ("@@ -a,b +c,d @@" and their lines,
/// `context` unchanged lines around each change), as git prints them after its file header; ""
/// when the two texts have the same lines. A text ending without a line end is marked as git marks
/// it. Beyond `maxEdits` differing lines the shortest edit is not looked for: the lines between
/// the common start and end are then shown as replaced.
QString unifiedHunks(QStringView oldText, QStringView newText, int context = 3, int maxEdits = 4000);

} // namespace LineDiff
