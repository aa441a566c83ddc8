#pragma once

#include "codeview/codetextview.h"
#include "codeview/overlays/diffsectionheadermodel.h"
#include "documents/changesetdocument.h"
#include "documents/side.h"
#include "documents/sidebysidedocument.h"
#include "git/gitchangedfile.h"
#include "highlighting/codechangedwords.h"
#include "highlighting/codehighlightspan.h"
#include "review/roundscope.h"

#include <QList>
#include <QSet>
#include <optional>
#include <utility>

/// How the review document is shown in a code view: the file header bars of its sections and
/// the highlight spans of its rows with the whole file texts they are highlighted in.
namespace PanePresentation {

/// The badge a file's header bar shows for its status ("Added" in green, …); no label for a
/// modified file.
std::pair<std::optional<QString>, DiffSectionHeaderModel::StatusTint>
statusBadge(const GitFileStatus &status);

/// The header bar models of the document's sections; the files changed since they were reviewed
/// carry the "Changed since reviewed" badge, and those of `togglePending` show the collapse asked
/// for in their "Reviewed" box; those of `folded` started collapsed without being reviewed.
/// In a round's review the files unchanged since the round say so where the status stands, and
/// those shown with the branch's changes carry a badge that says why.
QList<DiffSectionHeaderModel> sectionHeaderModels(const SideBySideDocument &document,
                                                  const QSet<QString> &changedSinceReviewed = {},
                                                  const QSet<QString> &togglePending = {},
                                                  const QSet<QString> &folded = {},
                                                  const RoundScope::Files &roundFiles = {});
/// The pictures of the document's expanded image files as the side's view shows them: each
/// column its version in the split layout, both in the unified one.
QList<ImagePreviewModel> imagePreviews(const SideBySideDocument &document,
                                       const QList<ChangeSetDocument::Entry> &entries, Side side);
/// The files whose collapse in `collapsedPaths` differs from the document's.
/// The bars over the document's gaps that still hide lines; they can open once the file of the
/// entry at the same index has its texts.
QList<DiffGapModel> gapModels(const SideBySideDocument &document,
                              const QList<ChangeSetDocument::Entry> &entries);
QSet<QString> collapseDifferences(const SideBySideDocument &document, const QSet<QString> &collapsedPaths);

/// The document's highlight spans with the whole file texts the side's rows are highlighted in:
/// the old text on the left, the new text on the right, and for the right side of a unified
/// document the new text with the old one as the fallback. A missing entry or text gives none.
QList<CodeHighlightSpan> highlightSpans(const SideBySideDocument &document,
                                        const QList<ChangeSetDocument::Entry> &entries, Side side);

/// The changed words of the rows the side shows: the deleted lines' words on the left, the added
/// lines' words on the right of a split document, both on the right of a unified one.
QList<CodeChangedWords> changedWords(const SideBySideDocument &document, Side side);

/// Puts what the side shows of the document into the view's inputs: its column's text, row kinds
/// and line maps, highlight spans, changed words and header bars. Other inputs stay as they are.
void showDocument(CodeTextView::Inputs &inputs, const SideBySideDocument &document,
                  const QList<ChangeSetDocument::Entry> &entries, Side side);

} // namespace PanePresentation
