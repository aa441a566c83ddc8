// The entries of a review document: every file's patch or the reason it is not shown.
#include "gitchangeset.h"

#include "gitconcurrententryloader.h"

#include <QLocale>

namespace GitChangeSet {

namespace {

// The UTF-8 length of the text without encoding it.
qint64 utf8Length(const QString &text)
{
    // Counts from the UTF-16 units: "a" adds 1, "é" 2, "€" 3 and an emoji outside the basic plane
    // 4, so the four together give 10.
    qint64 length = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text.at(i).unicode();
        if (unit < 0x80)
            length += 1;
        else if (unit < 0x800)
            length += 2;
        else if (QChar::isHighSurrogate(unit) && i + 1 < size
                 && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            // A surrogate pair is two units but one character of four bytes, so the low half is
            // skipped. A surrogate without its partner falls to the last branch and counts as
            // three.
            length += 4;
            ++i;
        } else
            length += 3;
    }
    return length;
}

// The message takes the place of the patch, and the true flag tells it from a real patch, which is
// entered with false. Both texts stay absent.
ChangeSetDocument::Entry placeholder(const GitChangedFile &file, const QString &message)
{
    return ChangeSetDocument::Entry{file, message, true, std::nullopt, std::nullopt};
}

} // namespace

QList<ChangeSetDocument::Entry> loadDocumentEntries(const GitChangeContext &context)
{
    // The base is resolved once and shared, so all files are compared with the same revision and
    // the git runs behind it are not repeated for each file.
    GitConcurrentEntryLoader loader(context, resolvedDiffBase(context));
    return loadDocumentEntries(context, loader);
}

QList<ChangeSetDocument::Entry> loadDocumentEntries(const GitChangeContext &context, GitEntryLoader &loader)
{
    const QList<GitDiffLoadResult> patches = loader.loadPatches(context.files);

    // The budget is spent in file order, whatever order the patches arrived in.
    QList<ChangeSetDocument::Entry> entries;
    entries.reserve(context.files.size());
    // The positions of the entries that hold a real patch; shownFiles runs parallel to it, element
    // for element.
    QList<qsizetype> shown;
    QList<GitChangedFile> shownFiles;
    qint64 budget = ChangeSetDocument::maxDocumentSize;
    for (qsizetype index = 0; index < context.files.size(); ++index) {
        const GitChangedFile &file = context.files.at(index);
        // A loader that returns too few patches still yields an entry for every file. Entry
        // positions therefore equal file positions, which the filling in of the texts below relies
        // on.
        const GitDiffLoadResult &result =
            index < patches.size() ? patches.at(index)
                                   : GitDiffLoadResult::unavailable(QStringLiteral("Git diff failed."));
        switch (result.kind) {
        case GitDiffLoadResult::Kind::diff: {
            const qint64 length = utf8Length(result.diff.patch);
            // A patch that does not fit spends nothing, so a later, smaller one may still be
            // shown. With a budget of 100 and patches of 60, 50 and 30, the first and third are
            // shown and 10 remains.
            if (length <= budget) {
                budget -= length;
                entries.append(
                    ChangeSetDocument::Entry{file, result.diff.patch, false, std::nullopt, std::nullopt});
                shown.append(index);
                shownFiles.append(file);
            } else {
                entries.append(placeholder(
                    file, QStringLiteral("Diff omitted — combined preview reached its size limit.")));
            }
            break;
        }
        case GitDiffLoadResult::Kind::noDiff:
            entries.append(placeholder(file, QStringLiteral("No diff for this file.")));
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

    // Texts are asked for only where a patch is shown, so placeholders cost no further loading.
    const QList<GitEntryLoader::Texts> texts = loader.loadTexts(shownFiles);
    // Text i belongs to entry shown[i]: with shown holding 0 and 2, the second pair of texts goes
    // to entry 2. If fewer texts come back, the remaining entries keep theirs absent.
    for (qsizetype i = 0; i < shown.size() && i < texts.size(); ++i) {
        ChangeSetDocument::Entry &entry = entries[shown.at(i)];
        entry.oldText = texts.at(i).oldText;
        entry.newText = texts.at(i).newText;
    }
    return entries;
}

} // namespace GitChangeSet
