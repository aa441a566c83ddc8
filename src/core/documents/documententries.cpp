// The entries of a review document: every file's patch or the reason it is not shown.
#include "documententries.h"

#include "foundation/filereading.h"
#include "foundation/sizelimits.h"
#include "foundation/text.h"
#include "git/gitbatchedentryloader.h"
#include "git/gitchangeset.h"

#include <QFile>
#include <QLocale>

namespace GitChangeSet {

namespace {

// The message takes the patch's place in the entry, and the third value marks it as a placeholder,
// so code that parses patches or gathers texts must test isPlaceholder before it reads the body.
ChangeSetDocument::Entry placeholder(const GitChangedFile &file, const QString &message)
{
    return ChangeSetDocument::Entry{file, message, true, std::nullopt, std::nullopt};
}

// Covers a loader that answered with fewer results than files: with 3 patches, index 3 yields the
// static failure, which entryFor turns into a "Can’t load diff" message. The result is a reference
// into the list, so the caller must keep the list alive and unchanged while using it.
const GitDiffLoadResult &resultAt(const QList<GitDiffLoadResult> &patches, qsizetype index)
{
    static const GitDiffLoadResult failed =
        GitDiffLoadResult::unavailable(QStringLiteral("Git diff failed."));
    return index < patches.size() ? patches.at(index) : failed;
}

// The entry of a file's patch, or of the reason it has none.
ChangeSetDocument::Entry entryFor(const GitChangedFile &file, const GitDiffLoadResult &result,
                                  const GitChangeContext &context)
{
    switch (result.kind) {
    case GitDiffLoadResult::Kind::diff: {
        ChangeSetDocument::Entry entry{file, result.diff.patch, false, std::nullopt, std::nullopt};
        entry.ignoresWhitespace = context.ignoresWhitespace;
        return entry;
    }
    case GitDiffLoadResult::Kind::noDiff:
        // Git prints nothing for a changed file when whitespace is ignored and that is all that
        // changed; an untracked file's patch is all additions.
        if (context.ignoresWhitespace && file.status.kind != GitFileStatus::Kind::untracked) {
            ChangeSetDocument::Entry entry{file, QString(), false, std::nullopt, std::nullopt};
            entry.isWhitespaceOnly = true;
            entry.ignoresWhitespace = true;
            return entry;
        }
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

// The two lists run in parallel: shown holds the position of the entry that the text at the same
// index belongs to. With shown {0, 2}, texts[1] goes to entries[2], and entry 1, a placeholder,
// keeps its texts unset. A shorter answer from the loader leaves the remaining entries without
// texts.
void addTexts(QList<ChangeSetDocument::Entry> &entries, const QList<qsizetype> &shown,
              const QList<GitEntryLoader::Texts> &texts)
{
    for (qsizetype i = 0; i < shown.size() && i < texts.size(); ++i) {
        ChangeSetDocument::Entry &entry = entries[shown.at(i)];
        entry.oldText = texts.at(i).oldText;
        entry.newText = texts.at(i).newText;
    }
}

// The object names of the stored versions of the entries: the old one at the base, and in a
// commit's review the new one too; with each, its entry and whether it is the old version.
struct StoredVersions {
    // Grows in step with asked: the answer to names[k] belongs to the entry and side in asked[k].
    QList<QByteArray> names;
    QList<std::pair<qsizetype, bool>> asked;
};

// Untracked files have no old version and deleted ones no new one, so those sides are not asked
// for. In a commit's review a modified file yields two names; in other scopes it yields one, and
// the callers take the new version from the work tree.
StoredVersions storedVersions(const QList<ChangeSetDocument::Entry> &entries, const QList<qsizetype> &indexes,
                              const GitChangeContext &context, const QByteArray &base)
{
    const bool commitScope = context.scope.kind == GitDiffScope::Kind::commit;
    StoredVersions versions;
    for (const qsizetype i : indexes) {
        const GitChangedFile &file = entries.at(i).file;
        if (file.status.kind != GitFileStatus::Kind::untracked) {
            // Git's revision:path form, built from raw path bytes. A renamed file lies under its
            // former path at the base: a.png renamed to b.png is asked for as HEAD:a.png when the
            // base is HEAD.
            versions.names.append(base + ':'
                                  + file.oldRepositoryPathBytes().value_or(file.repositoryPathBytes()));
            versions.asked.append({i, true});
        }
        if (commitScope && file.status.kind != GitFileStatus::Kind::deleted) {
            versions.names.append(context.scope.ref.toUtf8() + ':' + file.repositoryPathBytes());
            versions.asked.append({i, false});
        }
    }
    return versions;
}

// The bytes of both versions of every image entry: the stored ones from one `git cat-file`, the
// work tree's read as texts are (a regular file within the limit, never through a link).
void addImages(QList<ChangeSetDocument::Entry> &entries, const QList<qsizetype> &images,
               const GitChangeContext &context, const QByteArray &base)
{
    const bool commitScope = context.scope.kind == GitDiffScope::Kind::commit;
    const auto [names, asked] = storedVersions(entries, images, context, base);
    // Many large images would take much memory: beyond the budget, files show no pictures.
    qint64 budget = SizeLimits::imageBudget;
    const QList<std::optional<QByteArray>> blobs =
        GitChangeSet::storedBlobs(names, context.repositoryRootURL, SizeLimits::image, budget);
    for (qsizetype k = 0; k < asked.size() && k < blobs.size(); ++k) {
        ChangeSetDocument::Entry &entry = entries[asked.at(k).first];
        (asked.at(k).second ? entry.oldImage : entry.newImage) = blobs.at(k);
        if (blobs.at(k))
            budget -= blobs.at(k)->size();
    }
    // A commit's new versions were among the stored ones, so the work tree, which may differ from
    // the commit, is not read.
    if (commitScope)
        return;
    for (const qsizetype i : images) {
        ChangeSetDocument::Entry &entry = entries[i];
        if (entry.file.status.kind == GitFileStatus::Kind::deleted)
            continue;
        // The path from git is used byte for byte; going through QString could alter a name that
        // is not valid in the local encoding.
        const QByteArray path =
            QFile::encodeName(context.repositoryRootURL) + '/' + entry.file.repositoryPathBytes();
        // What the stored blobs left of the budget caps this read too: with less left than
        // SizeLimits::image, the smaller amount is the limit.
        FileReading::Result read = FileReading::read(path, std::min(SizeLimits::image, budget), false);
        if (read.kind == FileReading::Result::Kind::bytes) {
            budget -= read.bytes.size();
            entry.newImage = std::move(read.bytes);
        }
    }
}

// The facts of every entry: one attribute query for all files, and, for binary files only, the
// sizes of their stored versions in one more query; images bring their bytes.
void addFacts(QList<ChangeSetDocument::Entry> &entries, const GitChangeContext &context,
              GitEntryLoader &loader)
{
    QList<GitChangedFile> files;
    files.reserve(entries.size());
    for (const ChangeSetDocument::Entry &entry : entries)
        files.append(entry.file);
    const QSet<QByteArray> generated = loader.generatedPaths(files, context.repositoryRootURL);

    QList<qsizetype> binary;
    QList<qsizetype> images;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        ChangeSetDocument::Entry &entry = entries[i];
        FileFacts &facts = entry.facts;
        // The first match wins, so a generated lock file counts as generated. The first two
        // reasons need no patch and so reach placeholders as well; the minified check reads the
        // body, which in a placeholder is a message.
        if (generated.contains(entry.file.repositoryPathBytes()))
            facts.skimReason = FileFacts::SkimReason::generated;
        else if (FileFacts::isLockFile(entry.file.path))
            facts.skimReason = FileFacts::SkimReason::lockFile;
        else if (!entry.isPlaceholder && FileFacts::isMinifiedPatch(entry.body))
            facts.skimReason = FileFacts::SkimReason::minified;
        facts.isBinary = !entry.isPlaceholder && FileFacts::isBinaryPatch(entry.body);
        // Decided by the name, not by isBinary: an SVG with a text patch still gets its pictures,
        // while a PNG with a binary patch lands in both lists and gets sizes as well as pictures.
        facts.isImage = !entry.isPlaceholder && FileFacts::isImagePath(entry.file.path);
        if (facts.isBinary)
            binary.append(i);
        if (facts.isImage)
            images.append(i);
    }
    // A change set of plain text files stops here, without resolving the base or asking git for
    // stored objects.
    if (binary.isEmpty() && images.isEmpty())
        return;

    const bool commitScope = context.scope.kind == GitDiffScope::Kind::commit;
    const QByteArray base = GitChangeSet::resolvedDiffBase(context).value_or(QStringLiteral("HEAD")).toUtf8();
    if (!images.isEmpty())
        addImages(entries, images, context, base);
    if (binary.isEmpty())
        return;
    const auto [names, asked] = storedVersions(entries, binary, context, base);
    const QList<std::optional<qint64>> sizes = GitChangeSet::storedSizes(names, context.repositoryRootURL);
    for (qsizetype k = 0; k < asked.size() && k < sizes.size(); ++k) {
        FileFacts &facts = entries[asked.at(k).first].facts;
        (asked.at(k).second ? facts.oldSize : facts.newSize) = sizes.at(k);
    }
    if (commitScope)
        return;
    // Outside a commit's review storedVersions asks for no new side, so the new size is measured
    // in the work tree. A deleted file keeps newSize unset, and binaryDescription then shows at
    // most the old size.
    for (const qsizetype i : binary) {
        if (entries.at(i).file.status.kind != GitFileStatus::Kind::deleted)
            entries[i].facts.newSize = GitChangeSet::workTreeFileSize(entries.at(i).file, context);
    }
}

} // namespace

QList<ChangeSetDocument::Entry> loadDocumentEntries(const GitChangeContext &context,
                                                    const PatchesLoaded &patchesLoaded)
{
    GitBatchedEntryLoader loader(context, resolvedDiffBase(context));
    return loadDocumentEntries(context, loader, patchesLoaded);
}

// Works in a fixed order: patches, budget and entries, facts, the patchesLoaded call, then texts.
// The facts must precede the call, since it is promised entries that lack nothing but their texts;
// the texts come last so that the receiver need not wait for them.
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
            // An omitted patch costs nothing, so a smaller one later may still fit: with 30 bytes
            // left, a patch of 50 is left out and the next, of 20, is shown. The continue keeps
            // the file out of shown, so no texts are read for it.
            if (length > budget) {
                ChangeSetDocument::Entry entry = placeholder(
                    file, QStringLiteral("Diff omitted — combined preview reached its size limit."));
                entry.deferred = true;
                entries.append(std::move(entry));
                continue;
            }
            budget -= length;
        }
        ChangeSetDocument::Entry entry = entryFor(file, result, context);
        if (!entry.isPlaceholder) {
            // Each pass appends exactly one entry, placeholder or not, so index is also the
            // entry's position; addTexts depends on that.
            shown.append(index);
            shownFiles.append(file);
        }
        entries.append(std::move(entry));
    }

    addFacts(entries, context, loader);
    if (patchesLoaded)
        patchesLoaded(entries);
    addTexts(entries, shown, loader.loadTexts(shownFiles));
    return entries;
}

// The lambda refers to locals of this function, which works because it is called before they go
// out of scope and is not kept.
QList<ChangeSetDocument::Entry> loadDeferredEntries(const GitChangeContext &context,
                                                    const QList<GitChangedFile> &files)
{
    const std::optional<QString> diffBase = resolvedDiffBase(context);
    GitBatchedEntryLoader loader(context, diffBase);
    return loadDeferredEntries(context, loader, files, [&context, &diffBase](const GitChangedFile &file) {
        return loadDiff(file, context, diffBase, SizeLimits::requestedPatch);
    });
}

// Shares entryFor, addFacts and addTexts with the full load but keeps no running total of patch
// sizes, so a patch that did not fit the document budget comes through here. A file whose patch
// still cannot be shown gets a placeholder, which keeps one entry per file in the order given.
QList<ChangeSetDocument::Entry> loadDeferredEntries(const GitChangeContext &context, GitEntryLoader &loader,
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
        // Must follow the replacement above, since resultAt refers into patches. Without a
        // largePatch, a patch within the larger limit stays tooLarge and its entry is again a
        // deferred placeholder.
        ChangeSetDocument::Entry entry = entryFor(files.at(index), resultAt(patches, index), context);
        if (!entry.isPlaceholder) {
            shown.append(index);
            shownFiles.append(files.at(index));
        }
        entries.append(std::move(entry));
    }
    addFacts(entries, context, loader);
    addTexts(entries, shown, loader.loadTexts(shownFiles));
    return entries;
}

// Waits for patches and texts together, as no patchesLoaded is passed, and then hands the finished
// entries to build.
ChangeSetDocument loadDocument(const GitChangeContext &context, const QSet<QString> &collapsedPaths)
{
    return ChangeSetDocument::build(loadDocumentEntries(context), collapsedPaths);
}

} // namespace GitChangeSet
