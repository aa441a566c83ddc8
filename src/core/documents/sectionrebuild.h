#pragma once

#include "changesetdocument.h"
#include "rowedit.h"
#include "sidebysidedocument.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

/// Collapsing or expanding one file changes only that file's rows: the document is made again
/// from the one entry, and the rows of the other files are copied and renumbered rather than
/// built once more from their patches.
namespace SectionRebuild {

/// A new document and the rows in which it differs from the old one.
struct Result {
    SideBySideDocument document;
    RowEdit rows;
};

/// The document that SideBySideDocument::build(entries, collapsedPaths, document.layout, true,
/// expansions) makes, made from `document` when that was built the same way from the same entries
/// and differs from the wanted one in the collapse or the shown unchanged lines of exactly one
/// file; none otherwise, and the caller builds it whole.
std::optional<Result> rebuilt(const SideBySideDocument &document,
                              const QList<ChangeSetDocument::Entry> &entries,
                              const QSet<QString> &collapsedPaths,
                              const ContextExpansions::Map &expansions = {});

/// At most this many files' sections are built again by `refreshed`; with more, the copies of
/// the document's texts cost as much as a whole build.
inline constexpr qsizetype maxRefreshedSections = 8;

/// The document that SideBySideDocument::build(entries, collapsedPaths, document.layout, true,
/// expansions) makes, made from `document`, which was built that way from `previous`: the
/// sections of the files whose entry, collapse or shown unchanged lines differ are built again,
/// the others copied. The
/// rows of the edit run from the first such section to the last. None when the two lists do not
/// hold the same files in the same order, or when more than maxRefreshedSections files differ;
/// the caller then builds it whole.
std::optional<Result> refreshed(const SideBySideDocument &document,
                                const QList<ChangeSetDocument::Entry> &previous,
                                const QList<ChangeSetDocument::Entry> &entries,
                                const QSet<QString> &collapsedPaths,
                                const ContextExpansions::Map &expansions = {});

/// The document with the section at `index` built again from its entry, collapsed or not, with
/// the file's expansions; the entry must be the one the section was built from.
Result withSection(const SideBySideDocument &document, qsizetype index, const ChangeSetDocument::Entry &entry,
                   bool collapsed, const ContextExpansions::File &expansion = {});

/// The expansions a section is built with: the file's, when it is expanded and its entry has the
/// texts to take unchanged lines from; none otherwise.
ContextExpansions::File builtExpansion(const ChangeSetDocument::Entry &entry, bool collapsed,
                                       const ContextExpansions::Map &expansions);

} // namespace SectionRebuild
