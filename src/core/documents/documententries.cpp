// The entries of a review document: every file's patch or the reason it is not shown.
#include "documententries.h"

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
        const GitDiffLoadResult &result =
            index < patches.size() ? patches.at(index)
                                   : GitDiffLoadResult::unavailable(QStringLiteral("Git diff failed."));
        switch (result.kind) {
        case GitDiffLoadResult::Kind::diff: {
            const qint64 length = Text::utf8Length(result.diff.patch);
            if (length <= budget) {
                budget -= length;
                entries.append(
                    ChangeSetDocument::Entry{file, result.diff.patch, false, std::nullopt, std::nullopt});
                entries.last().ignoresWhitespace = context.ignoresWhitespace;
                shown.append(index);
                shownFiles.append(file);
            } else {
                entries.append(placeholder(
                    file, QStringLiteral("Diff omitted — combined preview reached its size limit.")));
            }
            break;
        }
        case GitDiffLoadResult::Kind::noDiff:
            // Git prints nothing for a changed file when whitespace is ignored and that is all
            // that changed; an untracked file's patch is all additions.
            if (context.ignoresWhitespace && file.status.kind != GitFileStatus::Kind::untracked) {
                ChangeSetDocument::Entry entry{file, QString(), false, std::nullopt, std::nullopt};
                entry.isWhitespaceOnly = true;
                entry.ignoresWhitespace = true;
                entries.append(entry);
                shown.append(index);
                shownFiles.append(file);
            } else {
                entries.append(placeholder(file, QStringLiteral("No diff for this file.")));
            }
            break;
        case GitDiffLoadResult::Kind::tooLarge:
            entries.append(placeholder(file, QStringLiteral("Diff is too large to preview (%1).")
                                                 .arg(QLocale::system().formattedDataSize(
                                                     result.bytes, 1, QLocale::DataSizeSIFormat))));
            break;
        case GitDiffLoadResult::Kind::unavailable:
            entries.append(placeholder(file, QStringLiteral("Can’t load diff: %1").arg(result.message)));
            break;
        case GitDiffLoadResult::Kind::fileNotInChangeSet:
            entries.append(
                placeholder(file, QStringLiteral("This file is not part of the current change set.")));
            break;
        }
    }

    if (patchesLoaded)
        patchesLoaded(entries);
    const QList<GitEntryLoader::Texts> texts = loader.loadTexts(shownFiles);
    for (qsizetype i = 0; i < shown.size() && i < texts.size(); ++i) {
        ChangeSetDocument::Entry &entry = entries[shown.at(i)];
        entry.oldText = texts.at(i).oldText;
        entry.newText = texts.at(i).newText;
    }
    return entries;
}

ChangeSetDocument loadDocument(const GitChangeContext &context, const QSet<QString> &collapsedPaths)
{
    return ChangeSetDocument::build(loadDocumentEntries(context), collapsedPaths);
}

} // namespace GitChangeSet
