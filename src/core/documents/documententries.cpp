// The entries of a review document: every file's patch or the reason it is not shown.
#include "documententries.h"

#include "foundation/sizelimits.h"
#include "foundation/text.h"
#include "git/gitbatchedentryloader.h"
#include "git/gitchangeset.h"

#include <QLocale>

namespace GitChangeSet {

namespace {

ChangeSetDocument::Entry placeholder(const GitChangedFile &file, const QString &message)
{
    return ChangeSetDocument::Entry{file, message, true, std::nullopt, std::nullopt};
}

const GitDiffLoadResult &resultAt(const QList<GitDiffLoadResult> &patches, qsizetype index)
{
    static const GitDiffLoadResult failed =
        GitDiffLoadResult::unavailable(QStringLiteral("Git diff failed."));
    return index < patches.size() ? patches.at(index) : failed;
}

// The entry of a file's patch, or of the reason it has none.
ChangeSetDocument::Entry entryFor(const GitChangedFile &file, const GitDiffLoadResult &result)
{
    switch (result.kind) {
    case GitDiffLoadResult::Kind::diff:
        return ChangeSetDocument::Entry{file, result.diff.patch, false, std::nullopt, std::nullopt};
    case GitDiffLoadResult::Kind::noDiff:
        return placeholder(file, QStringLiteral("No diff for this file."));
    case GitDiffLoadResult::Kind::tooLarge: {
        const QString size = QLocale::system().formattedDataSize(result.bytes, 1, QLocale::DataSizeSIFormat);
        // Up to the larger limit the reader may still ask for it; past it the whole file is the way.
        if (result.bytes <= SizeLimits::requestedPatch) {
            ChangeSetDocument::Entry entry =
                placeholder(file, QStringLiteral("Diff is too large to preview (%1).").arg(size));
            entry.deferred = true;
            return entry;
        }
        return placeholder(
            file,
            QStringLiteral("Diff is too large to preview (%1). Open the file to see it whole.").arg(size));
    }
    case GitDiffLoadResult::Kind::unavailable:
        return placeholder(file, QStringLiteral("Can’t load diff: %1").arg(result.message));
    case GitDiffLoadResult::Kind::fileNotInChangeSet:
        break;
    }
    return placeholder(file, QStringLiteral("This file is not part of the current change set."));
}

void addTexts(QList<ChangeSetDocument::Entry> &entries, const QList<qsizetype> &shown,
              const QList<GitEntryLoader::Texts> &texts)
{
    for (qsizetype i = 0; i < shown.size() && i < texts.size(); ++i) {
        ChangeSetDocument::Entry &entry = entries[shown.at(i)];
        entry.oldText = texts.at(i).oldText;
        entry.newText = texts.at(i).newText;
    }
}

} // namespace

QList<ChangeSetDocument::Entry> loadDocumentEntries(const GitChangeContext &context,
                                                    const PatchesLoaded &patchesLoaded)
{
    GitBatchedEntryLoader loader(context, resolvedDiffBase(context));
    return loadDocumentEntries(context, loader, patchesLoaded);
}

QList<ChangeSetDocument::Entry> loadDocumentEntries(const GitChangeContext &context, GitEntryLoader &loader,
                                                    const PatchesLoaded &patchesLoaded)
{
    const QList<GitDiffLoadResult> patches = loader.loadPatches(context.files);

    // The budget is spent in file order, whatever order the patches arrived in.
    QList<ChangeSetDocument::Entry> entries;
    entries.reserve(context.files.size());
    QList<qsizetype> shown;
    QList<GitChangedFile> shownFiles;
    qint64 budget = ChangeSetDocument::maxDocumentSize;
    for (qsizetype index = 0; index < context.files.size(); ++index) {
        const GitChangedFile &file = context.files.at(index);
        const GitDiffLoadResult &result = resultAt(patches, index);
        if (result.kind == GitDiffLoadResult::Kind::diff) {
            const qint64 length = Text::utf8Length(result.diff.patch);
            if (length > budget) {
                ChangeSetDocument::Entry entry = placeholder(
                    file, QStringLiteral("Diff omitted — combined preview reached its size limit."));
                entry.deferred = true;
                entries.append(std::move(entry));
                continue;
            }
            budget -= length;
            shown.append(index);
            shownFiles.append(file);
        }
        entries.append(entryFor(file, result));
    }

    if (patchesLoaded)
        patchesLoaded(entries);
    addTexts(entries, shown, loader.loadTexts(shownFiles));
    return entries;
}

QList<ChangeSetDocument::Entry> loadDeferredEntries(const GitChangeContext &context,
                                                    const QList<GitChangedFile> &files)
{
    const std::optional<QString> diffBase = resolvedDiffBase(context);
    GitBatchedEntryLoader loader(context, diffBase);
    return loadDeferredEntries(loader, files, [&context, &diffBase](const GitChangedFile &file) {
        return loadDiff(file, context, diffBase, SizeLimits::requestedPatch);
    });
}

QList<ChangeSetDocument::Entry> loadDeferredEntries(GitEntryLoader &loader,
                                                    const QList<GitChangedFile> &files,
                                                    const LargePatchLoader &largePatch)
{
    QList<GitDiffLoadResult> patches = loader.loadPatches(files);
    QList<ChangeSetDocument::Entry> entries;
    entries.reserve(files.size());
    QList<qsizetype> shown;
    QList<GitChangedFile> shownFiles;
    for (qsizetype index = 0; index < files.size(); ++index) {
        // A patch past the review's limit is asked for by itself, within the larger one.
        if (index < patches.size() && patches.at(index).kind == GitDiffLoadResult::Kind::tooLarge
            && patches.at(index).bytes <= SizeLimits::requestedPatch && largePatch)
            patches[index] = largePatch(files.at(index));
        const GitDiffLoadResult &result = resultAt(patches, index);
        if (result.kind == GitDiffLoadResult::Kind::diff) {
            shown.append(index);
            shownFiles.append(files.at(index));
        }
        entries.append(entryFor(files.at(index), result));
    }
    addTexts(entries, shown, loader.loadTexts(shownFiles));
    return entries;
}

ChangeSetDocument loadDocument(const GitChangeContext &context, const QSet<QString> &collapsedPaths)
{
    return ChangeSetDocument::build(loadDocumentEntries(context), collapsedPaths);
}

} // namespace GitChangeSet
