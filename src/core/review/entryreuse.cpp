/*
 * Lets a reload keep the entries whose inputs have not changed and read only the others.
 * `contentIdentities` hashes, per file, the names, status, resolved revisions and work tree state;
 * `plan` compares these hashes with the earlier ones and splits the files into reused and to load;
 * `load` fetches the second group and has `merge` put both in the order of `context.files`, or
 * else loads everything. Where only the work tree side changed, `knownOldTexts` supplies the old
 * text. `contentIdentities` overwrites the `IdentityBasis` it is given, so the previous old sides
 * must be copied out before the next call.
 */
#include "entryreuse.h"

#include "documents/documententries.h"
#include "foundation/text.h"
#include "git/gitbatchedentryloader.h"
#include "git/gitchangeset.h"

#include <QCryptographicHash>
#include <QFile>

namespace EntryReuse {

namespace {

// The object ids of the revisions, in order; absent unless every one resolves.
std::optional<QStringList> resolveRevisions(const QStringList &revisions, const QString &repositoryRoot)
{
    QStringList ids;
    for (const QString &revision : revisions) {
        // `--end-of-options` keeps a revision that starts with a dash from being read as an
        // option; `--verify` with `--quiet` turns an unknown name into a silent non-zero exit,
        // hence an empty id.
        const std::optional<GitChangeSet::GitCommandResult> result =
            GitChangeSet::runGit({QStringLiteral("rev-parse"), QStringLiteral("--verify"),
                                  QStringLiteral("--quiet"), QStringLiteral("--end-of-options"), revision},
                                 repositoryRoot);
        const QString id =
            result && result->exitCode == 0 ? QString::fromLatin1(result->stdout_).trimmed() : QString();
        // One unresolved revision voids the whole list: a shorter list would still hash to
        // something and pass for a valid identity.
        if (id.isEmpty())
            return std::nullopt;
        ids.append(id);
    }
    return ids;
}

QString hex(QCryptographicHash &hash)
{
    return QString::fromLatin1(hash.result().toHex());
}

// The bytes of a name that is not UTF-8, in hexadecimal; empty for a UTF-8 name, as its identity has
// always been taken (the reviewed marks stored with the view state hold identities).
QString nonUtf8Bytes(const GitChangedFile &file)
{
    const QByteArray bytes = file.repositoryPathBytes();
    return Text::isValidUtf8(bytes) ? QString() : QString::fromLatin1(bytes.toHex());
}

// Names are bytes: the decoded url of a file whose name is not UTF-8 names no file.
QByteArray workTreePath(const GitChangeContext &context, const GitChangedFile &file)
{
    return QFile::encodeName(context.repositoryRootURL) + '/' + file.repositoryPathBytes();
}

} // namespace

ContentIdentities contentIdentities(const GitChangeContext &context)
{
    IdentityBasis basis;
    return contentIdentities(context, {}, basis);
}

ContentIdentities contentIdentities(const GitChangeContext &context, const QByteArray &repositoryStamp,
                                    IdentityBasis &basis)
{
    const bool commitScope = context.scope.kind == GitDiffScope::Kind::commit;
    // The stored ids, or a stored failure to resolve them, hold only while stamp, scope and base
    // ref all match. An empty stamp matches nothing, not even an empty stored one, so it forces
    // the git calls below.
    const bool revisionsKnown = !repositoryStamp.isEmpty() && basis.repositoryStamp == repositoryStamp
                                && basis.scope == context.scope && basis.baseRef == context.baseRef;
    if (!revisionsKnown) {
        basis.repositoryStamp = repositoryStamp;
        basis.scope = context.scope;
        basis.baseRef = context.baseRef;
        basis.diffBase = GitChangeSet::resolvedDiffBase(context);
        // Without a diff base the old side is HEAD. A commit scope adds its own commit, so two ids
        // enter the hash there and one elsewhere.
        QStringList revisions{basis.diffBase.value_or(QStringLiteral("HEAD"))};
        if (commitScope)
            revisions << context.scope.ref;
        basis.revisionIds = resolveRevisions(revisions, context.repositoryRootURL);
    }
    // Kept apart from `basis.workTree`, because each `identity` call below is also given the last
    // round's state; it replaces that state only after the loop.
    WorkTreeIdentities workTree;
    basis.oldSides.clear();
    const std::optional<QStringList> &ids = basis.revisionIds;
    // With no identities `plan` reuses nothing, and with `oldSides` already cleared
    // `knownOldTexts` has nothing to match.
    if (!ids) {
        basis.workTree = workTree;
        return {};
    }

    ContentIdentities identities;
    identities.reserve(context.files.size());
    for (const GitChangedFile &file : context.files) {
        QCryptographicHash hash(QCryptographicHash::Sha1);
        // The work tree's part must stay last, as the loop below skips the last index for the old
        // side. "moved" tells an `oldPath` that is set but empty from an absent one, which
        // `value_or` alone would make equal.
        const QStringList parts{file.path,
                                file.repositoryPath,
                                file.url,
                                file.oldPath.value_or(QString()),
                                file.oldPath ? QStringLiteral("moved") : QString(),
                                file.status.name() + file.status.code,
                                ids->join(QLatin1Char(' ')),
                                nonUtf8Bytes(file),
                                commitScope ? QString()
                                            : workTree.identity(workTreePath(context, file), basis.workTree)};
        // Everything but the work tree's part decides the old version.
        QCryptographicHash oldSide(QCryptographicHash::Sha1);
        for (qsizetype index = 0; index < parts.size(); ++index) {
            const QByteArray part = parts.at(index).toUtf8();
            for (QCryptographicHash *target : {&hash, &oldSide}) {
                if (target == &oldSide && index == parts.size() - 1)
                    continue;
                target->addData(part);
                // The zero byte keeps the part boundaries in the hash: without it "ab", "c" and
                // "a", "bc" would give the same digest. The explicit length is needed, since a
                // view made from the literal alone would stop before the zero.
                target->addData(QByteArrayView("\0", 1));
            }
        }
        identities.insert(file.path, hex(hash));
        if (!commitScope)
            basis.oldSides.insert(file.path, hex(oldSide));
    }
    basis.workTree = workTree;
    return identities;
}

Plan plan(const QList<ChangeSetDocument::Entry> &previous, const ContentIdentities &previousIdentities,
          const GitChangeContext &context, const ContentIdentities &currentIdentities)
{
    QHash<QString, const ChangeSetDocument::Entry *> previousByPath;
    previousByPath.reserve(previous.size());
    for (const ChangeSetDocument::Entry &entry : previous)
        previousByPath.insert(entry.file.path, &entry);

    Plan result;
    for (const GitChangedFile &file : context.files) {
        const ChangeSetDocument::Entry *entry = previousByPath.value(file.path);
        const QString identity = currentIdentities.value(file.path);
        // An empty identity means unknown, so two missing ones do not count as equal. Placeholders
        // are loaded again even when nothing changed.
        const bool same = entry && !entry->isPlaceholder && entry->file == file && !identity.isEmpty()
                          && previousIdentities.value(file.path) == identity
                          && !result.reused.contains(file.path);
        if (same)
            result.reused.insert(file.path, *entry);
        else
            result.toLoad.append(file);
    }
    return result;
}

std::optional<QList<ChangeSetDocument::Entry>> merge(const GitChangeContext &context, const Plan &plan,
                                                     const QList<ChangeSetDocument::Entry> &loaded)
{
    QHash<QString, const ChangeSetDocument::Entry *> loadedByPath;
    for (const ChangeSetDocument::Entry &entry : loaded)
        loadedByPath.insert(entry.file.path, &entry);

    // Within the limit, a full load would show every patch the merge shows, in any order; beyond
    // it, which ones it omits depends on the order, so only a full load can say.
    qint64 shownBytes = 0;
    QList<ChangeSetDocument::Entry> entries;
    entries.reserve(context.files.size());
    for (const GitChangedFile &file : context.files) {
        const auto reused = plan.reused.constFind(file.path);
        const ChangeSetDocument::Entry *entry =
            reused != plan.reused.cend() ? &*reused : loadedByPath.value(file.path);
        // A path in neither group fails the merge instead of leaving a gap in the list.
        if (!entry)
            return std::nullopt;
        if (!entry->isPlaceholder)
            shownBytes += Text::utf8Length(entry->body);
        entries.append(*entry);
    }
    // A sum equal to the limit still passes. Reused bodies count as well, because the loaded group
    // can be within the limit on its own while both together exceed it.
    if (shownBytes > ChangeSetDocument::maxDocumentSize)
        return std::nullopt;
    return entries;
}

namespace {

// Loads as the batched loader does, except the old text of a file whose old version is known:
// that one is taken as it is, and only the new text is read (from the work tree).
class KnownOldTextsLoader : public GitEntryLoader {
public:
    KnownOldTextsLoader(const GitChangeContext &context, const std::optional<QString> &diffBase,
                        const QHash<QString, std::optional<QString>> &oldTexts)
        : m_context(context)
        , m_batched(context, diffBase)
        , m_oldTexts(oldTexts)
    {
    }

    QList<GitDiffLoadResult> loadPatches(const QList<GitChangedFile> &files) override
    {
        return m_batched.loadPatches(files);
    }

    QSet<QByteArray> generatedPaths(const QList<GitChangedFile> &files,
                                    const QString &repositoryRoot) override
    {
        return m_batched.generatedPaths(files, repositoryRoot);
    }

    QList<Texts> loadTexts(const QList<GitChangedFile> &files) override
    {
        QList<Texts> texts(files.size());
        QList<GitChangedFile> others;
        QList<qsizetype> otherIndexes;
        for (qsizetype index = 0; index < files.size(); ++index) {
            const GitChangedFile &file = files.at(index);
            const auto known = m_oldTexts.constFind(file.path);
            if (known != m_oldTexts.cend()) {
                // A known path may hold an empty optional, meaning the earlier entry had no old
                // text; only a path absent from the map goes to the batched loader.
                texts[index] = Texts{*known, GitChangeSet::newFileText(file, m_context)};
            } else {
                others.append(file);
                otherIndexes.append(index);
            }
        }
        if (!others.isEmpty()) {
            const QList<Texts> loaded = m_batched.loadTexts(others);
            // Puts results back where their files stood: with files A, B, C, D and only A and C
            // known, `otherIndexes` is 1, 3, so `loaded[1]` lands in `texts[3]`. A short answer
            // leaves the remaining places default-constructed.
            for (qsizetype i = 0; i < otherIndexes.size() && i < loaded.size(); ++i)
                texts[otherIndexes.at(i)] = loaded.at(i);
        }
        return texts;
    }

private:
    // A reference, like `m_oldTexts`, so both must outlive the loader; `loadEntries` keeps it on
    // the stack for a single call.
    const GitChangeContext &m_context;
    GitBatchedEntryLoader m_batched;
    const QHash<QString, std::optional<QString>> &m_oldTexts;
};

QList<ChangeSetDocument::Entry> loadEntries(const GitChangeContext &context,
                                            const std::optional<QString> &diffBase,
                                            const QHash<QString, std::optional<QString>> &oldTexts)
{
    KnownOldTextsLoader loader(context, diffBase, oldTexts);
    return GitChangeSet::loadDocumentEntries(context, loader);
}

} // namespace

QHash<QString, std::optional<QString>> knownOldTexts(const QList<ChangeSetDocument::Entry> &previous,
                                                     const QHash<QString, QString> &previousOldSides,
                                                     const GitChangeContext &context,
                                                     const QHash<QString, QString> &currentOldSides)
{
    QHash<QString, const GitChangedFile *> files;
    for (const GitChangedFile &file : context.files)
        files.insert(file.path, &file);
    QHash<QString, std::optional<QString>> texts;
    for (const ChangeSetDocument::Entry &entry : previous) {
        const GitChangedFile *file = files.value(entry.file.path);
        const QString oldSide = currentOldSides.value(entry.file.path);
        // The full identities are not compared here: after an edit in the work tree they differ,
        // while the old side hash still matches and the old text can be kept.
        if (file && *file == entry.file && !entry.isPlaceholder && !oldSide.isEmpty()
            && previousOldSides.value(entry.file.path) == oldSide)
            texts.insert(entry.file.path, entry.oldText);
    }
    return texts;
}

QList<ChangeSetDocument::Entry> load(const GitChangeContext &context, const Plan &plan,
                                     const std::optional<QString> &diffBase,
                                     const QHash<QString, std::optional<QString>> &oldTexts)
{
    if (plan.reused.isEmpty())
        return loadEntries(context, diffBase, oldTexts);
    GitChangeContext changed = context;
    // Only the copy's file list is narrowed; `merge` below still gets the full `context`, whose
    // order decides the result.
    changed.files = plan.toLoad;
    const QList<ChangeSetDocument::Entry> loaded = changed.files.isEmpty()
                                                       ? QList<ChangeSetDocument::Entry>()
                                                       : loadEntries(changed, diffBase, oldTexts);
    if (std::optional<QList<ChangeSetDocument::Entry>> entries = merge(context, plan, loaded))
        return *std::move(entries);
    // The merge failed, so the partial load is dropped and every file is loaded, reused ones
    // included; `oldTexts` still spares reading the old versions it holds.
    return loadEntries(context, diffBase, oldTexts);
}

} // namespace EntryReuse
