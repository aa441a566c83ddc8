#pragma once

#include "changesetdocument.h"
#include "git/gitchangecontext.h"
#include "git/gitentryloader.h"

#include <QList>
#include <QSet>
#include <functional>

// Building documents from a loaded change set. The operations keep the change set's namespace,
// but live with the documents they build: the git layer knows nothing of documents.
namespace GitChangeSet {

/// Sees the entries once their patches are in, before the file texts are read: each entry as it
/// will be, without its old and new texts.
using PatchesLoaded = std::function<void(const QList<ChangeSetDocument::Entry> &)>;

/// One entry per file of the context, in order, within the patch limits and the document budget.
QList<ChangeSetDocument::Entry> loadDocumentEntries(const GitChangeContext &context,
                                                    const PatchesLoaded &patchesLoaded = {});
/// The same, with the per-file work done by the given loader.
QList<ChangeSetDocument::Entry> loadDocumentEntries(const GitChangeContext &context, GitEntryLoader &loader,
                                                    const PatchesLoaded &patchesLoaded = {});
/// The entries of the files, in order, each with its patch and texts outside the document budget,
/// a patch within SizeLimits::requestedPatch: for the files the reader asks to see that the
/// budget or the per-file limit left out.
QList<ChangeSetDocument::Entry> loadDeferredEntries(const GitChangeContext &context,
                                                    const QList<GitChangedFile> &files);
/// Loads one file's patch within SizeLimits::requestedPatch.
using LargePatchLoader = std::function<GitDiffLoadResult(const GitChangedFile &)>;
/// The same, with the per-file work done by the given loaders: a patch past SizeLimits::patch
/// but within SizeLimits::requestedPatch comes from `largePatch`.
QList<ChangeSetDocument::Entry> loadDeferredEntries(const GitChangeContext &context, GitEntryLoader &loader,
                                                    const QList<GitChangedFile> &files,
                                                    const LargePatchLoader &largePatch = {});
/// The plain change-set document of the context.
ChangeSetDocument loadDocument(const GitChangeContext &context, const QSet<QString> &collapsedPaths);

} // namespace GitChangeSet
