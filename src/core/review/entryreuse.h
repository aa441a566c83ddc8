#pragma once

#include "documents/changesetdocument.h"
#include "git/gitchangecontext.h"
#include "worktreeidentities.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

/// Reloading only the files that changed. Each file of a change set gets a content identity: a
/// hash of its change record, of the commit its old version comes from and of its new version
/// (the commit's, or the bytes in the work tree). A file whose identity is the one its loaded
/// entry was made from keeps that entry; only the others are diffed again.
namespace EntryReuse {

/// path → content identity.
using ContentIdentities = QHash<QString, QString>;

/// What the identities of a change set were taken from, kept for the next refresh: the compared
/// revisions as resolved while the repository had a stamp, and the work-tree items' identities.
struct IdentityBasis {
    QByteArray repositoryStamp; // under which the revisions below were resolved; empty: unknown
    GitDiffScope scope;
    std::optional<QString> baseRef;
    std::optional<QString> diffBase; // GitChangeSet::resolvedDiffBase of the context
    std::optional<QStringList> revisionIds;
    WorkTreeIdentities workTree;
    /// path → identity of what decides the file's old version (its record and the revisions),
    /// for the entries made under this basis. Cleared where other entries replace them.
    QHash<QString, QString> oldSides;
};

/// Blocking (one or two `git` runs, and every changed file's bytes read): the identity of every
/// file of the context. Empty when the compared commits cannot be resolved, which makes every
/// file load again. Take identities before loading entries: a file changed in between then
/// differs at the next refresh instead of passing for the version the entry shows.
ContentIdentities contentIdentities(const GitChangeContext &context);
/// The same, taking from `basis` what is still known: the resolved revisions while the
/// repository's stamp (empty when unknown) is the one they were resolved under, and the identity
/// of every work-tree item whose status is as it was. `basis` becomes the basis of the result.
ContentIdentities contentIdentities(const GitChangeContext &context, const QByteArray &repositoryStamp,
                                    IdentityBasis &basis);

/// Which files to load and which loaded entries to keep.
struct Plan {
    QList<GitChangedFile> toLoad;                    // in change-set order
    QHash<QString, ChangeSetDocument::Entry> reused; // by path

    bool operator==(const Plan &) const = default;
};

/// Keeps the previous entry of every file whose record and identity are unchanged; placeholders
/// are always loaded again, as the reason they stand for may have gone.
Plan plan(const QList<ChangeSetDocument::Entry> &previous, const ContentIdentities &previousIdentities,
          const GitChangeContext &context, const ContentIdentities &currentIdentities);

/// The entries of the context in its order, reused and loaded ones together; absent when the
/// shown patches exceed the document's size limit, where only a full load decides which to omit.
std::optional<QList<ChangeSetDocument::Entry>> merge(const GitChangeContext &context, const Plan &plan,
                                                     const QList<ChangeSetDocument::Entry> &loaded);

/// The old texts of the previous entries that a reload can keep: those of files whose record is
/// the same and whose old version is decided by the same revisions (identities of IdentityBasis).
QHash<QString, std::optional<QString>> knownOldTexts(const QList<ChangeSetDocument::Entry> &previous,
                                                     const QHash<QString, QString> &previousOldSides,
                                                     const GitChangeContext &context,
                                                     const QHash<QString, QString> &currentOldSides);

/// Blocking: the entries of the context, loading the planned files only (a full load when the
/// merge cannot stand), with per-file diffs against the diff base (see IdentityBasis); the old
/// texts given are taken as they are instead of being read again.
QList<ChangeSetDocument::Entry> load(const GitChangeContext &context, const Plan &plan,
                                     const std::optional<QString> &diffBase,
                                     const QHash<QString, std::optional<QString>> &oldTexts = {});

} // namespace EntryReuse
