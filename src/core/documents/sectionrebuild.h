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

/// The document that SideBySideDocument::build(entries, collapsedPaths, document.layout) makes
/// (changed words marked), made from `document` when that was built the same way from the same
/// entries and differs from the wanted one in the collapse of exactly one file; none otherwise,
/// and the caller builds it whole.
std::optional<Result> rebuilt(const SideBySideDocument &document,
                              const QList<ChangeSetDocument::Entry> &entries,
                              const QSet<QString> &collapsedPaths);

/// The document with the section at `index` built again from its entry, collapsed or not;
/// the entry must be the one the section was built from.
Result withSection(const SideBySideDocument &document, qsizetype index, const ChangeSetDocument::Entry &entry,
                   bool collapsed);

} // namespace SectionRebuild
