#pragma once

#include "changesetdocument.h"
#include "git/gitchangecontext.h"
#include "git/gitentryloader.h"

#include <QList>
#include <QSet>

// Building documents from a loaded change set. The operations keep the change set's namespace,
// but live with the documents they build: the git layer knows nothing of documents.
namespace GitChangeSet {

/// One entry per file of the context, in order, within the patch limits and the document budget.
QList<ChangeSetDocument::Entry> loadDocumentEntries(const GitChangeContext &context);
/// The same, with the per-file work done by the given loader.
QList<ChangeSetDocument::Entry> loadDocumentEntries(const GitChangeContext &context, GitEntryLoader &loader);
/// The plain change-set document of the context.
ChangeSetDocument loadDocument(const GitChangeContext &context, const QSet<QString> &collapsedPaths);

} // namespace GitChangeSet
