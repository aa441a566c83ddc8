#pragma once

#include "codeview/codeselectioncontext.h"
#include "comments/commentdraft.h"
#include "comments/commentslocation.h"
#include "comments/reviewcomment.h"
#include "comments/reviewcommentstore.h"
#include "documents/sidebysidedocument.h"
#include "review/commentplacement.h"
#include "shell/appstate.h"

#include <QList>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUuid>
#include <optional>
#include <utility>

/// How the review document and its comments meet: selections of rows become drafts on lines of
/// the new version, comments become marked rows, and the comment file is chosen per repository
/// and branch. Pure functions; the pane applies their results.
namespace DocumentComments {

/// Shown when a selection holds no line of the new version.
QString selectNewVersionLinesStatus();

/// The raw selection of the main code view as lines of the new file: clamped to the file's
/// section, absent when it covers no new-version line. Its text is what a comment on it quotes:
/// the new version's lines from the first to the last (newVersionLines), never a deleted line or
/// a filler row. `entries` are the document's entries, whose new texts give the lines between two
/// hunks. Without a document, or outside every section, the selection comes back unchanged.
std::optional<CodeSelectionContext> mapRightSelection(const SideBySideDocument *document,
                                                      const std::optional<CodeSelectionContext> &raw,
                                                      const QList<ChangeSetDocument::Entry> &entries = {});
/// Lines first…last of the new version of the section's file, without their line ends, joined
/// with "\n": from the entry's new text when it is loaded, otherwise from the section's rows
/// (which do not show the lines between two hunks).
QString newVersionLines(const SideBySideDocument &document, const SideBySideDocument::Section &section,
                        const ChangeSetDocument::Entry *entry, int firstLine, int lastLine);

/// The draft for a mapped selection; absent (and the pane shows the status above) when the
/// selection is absent or names no file.
std::optional<CommentDraft> draftForSelection(const QString &rootUrl,
                                              const std::optional<CodeSelectionContext> &selection);

/// Where the comments of the folder and its change tree are kept: the loaded branch, or no
/// repository; none while the change tree is loading (nothing is configured then).
std::optional<CommentsLocation> commentsLocation(const QString &rootUrl,
                                                 const AppState::ChangeTreeState &changeTree);
/// The branch whose comments are shown: the loaded branch, "no-git" outside a repository, and
/// none while the change tree is loading.
std::optional<QString> commentsBranchKey(const AppState::ChangeTreeState &changeTree);
/// The location's key, "{folder, links resolved}#{branch key}"; none while loading.
std::optional<QString> commentsPersistenceID(const QString &rootUrl,
                                             const AppState::ChangeTreeState &changeTree);
/// The location's comment store; none while loading.
std::optional<ReviewCommentStore> commentStore(const QString &rootUrl,
                                               const AppState::ChangeTreeState &changeTree,
                                               const std::optional<QString> &storageRoot = std::nullopt);

/// Where comments stand now, by id (PaneState::commentPlacements).
using Placements = QHash<QUuid, CommentPlacement::Placement>;

/// The file and lines a `diff` comment is on now: where its placement puts it (a removed one on
/// the nearest line left), else where it was written.
CommentPlacement::Place currentPlace(const ReviewComment &comment, const Placements &placements = {});
/// The rows showing a `diff` comment's lines as they stand now; none for `source` comments and
/// hidden lines.
std::optional<RowRange> commentRows(const SideBySideDocument &document, const ReviewComment &comment,
                                    const Placements &placements = {});
/// The marked rows of the main code view: one range per shown `diff` comment, in list order.
QList<RowRange> rightCommentRanges(const SideBySideDocument &document, const QList<ReviewComment> &comments,
                                   const Placements &placements = {});
/// The first `diff` comment whose rows are exactly the range (a click on its marker).
std::optional<QUuid> commentAtDocumentRows(const SideBySideDocument &document,
                                           const QList<ReviewComment> &comments, RowRange rows,
                                           const Placements &placements = {});
/// The row to scroll to when jumping to comment rows: three rows above them, never above the
/// file's header.
int commentScrollRow(const SideBySideDocument &document, const ReviewComment &comment, RowRange rows,
                     const Placements &placements = {});

/// The text of the main code view's rows, joined with "\n", as a selection of them reads.
QString rowsText(const SideBySideDocument &document, RowRange rows);

/// The comments whose lines read differently now: the loaded file's current lines from the
/// comment's first to its last line are no longer, in order, among the lines of the code the
/// comment was written on (that code may hold deleted lines between them). Comments on files
/// without a loaded text are not judged.
QSet<QUuid> commentsWithChangedLines(const QList<ChangeSetDocument::Entry> &entries,
                                     const QList<ReviewComment> &comments);

/// Where a draft on the review document stands in a document that replaced the one it was begun in.
struct DraftPlace {
    CommentDraft draft;           // on the lines that now read as it quotes, or as it was
    std::optional<RowRange> rows; // the rows its composer is anchored to
    bool linesChanged = false;    // no lines read as it quotes any more: it is kept as written

    bool operator==(const DraftPlace &) const = default;
};
/// The draft follows its lines as the reading place does (ReadingPlace::mapRows of the rows it is
/// anchored to, `anchorRows`, else of the rows of its lines), but moves only to lines that read
/// exactly as it quotes; it stays on its own lines while they still do. Otherwise it keeps its
/// lines and quote, is marked changed, and is anchored where its rows went or at the nearest place
/// still shown, so that what was typed can still be committed. `entries` are those of `to`.
DraftPlace draftAfterRefresh(const SideBySideDocument &from, const SideBySideDocument &to,
                             const QList<ChangeSetDocument::Entry> &entries, const CommentDraft &draft,
                             const std::optional<RowRange> &anchorRows);
/// Said in the composer of a draft whose lines changed.
QString draftLinesChangedNotice();

/// Where the inline composer goes over a code view of the size: below the anchor rectangle when
/// it fits, otherwise above; as wide as fits between 260 and 440.

} // namespace DocumentComments
