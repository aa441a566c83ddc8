#pragma once

#include "documents/changesetdocument.h"
#include "git/gitchangecontext.h"

#include <QHash>
#include <QString>
#include <optional>

/// Change-set values for tests, built in memory or loaded from a scratch repository.
namespace ChangeSetFixtures {

/// A changed file at the path, below the made-up repository "/repo".
GitChangedFile changedFile(const QString &path, GitFileStatus status = GitFileStatus::modified(),
                           std::optional<QString> oldPath = std::nullopt);
/// A document entry of the changed file at the path, without old and new texts.
ChangeSetDocument::Entry entry(const QString &path, const QString &body, bool isPlaceholder = false,
                               GitFileStatus status = GitFileStatus::modified());
/// The entry with the new text.
ChangeSetDocument::Entry withNewText(ChangeSetDocument::Entry entry, const QString &newText);
/// Values by path written "a=1,b=2" (fingerprints, identities): {a: 1, b: 2}.
QHash<QString, QString> hashOf(const QString &pairs);
/// The change set of the folder; empty, after a warning that names the reason, outside a repository.
GitChangeContext loadContext(const QString &folder, const GitDiffScope &scope = GitDiffScope::branch());

} // namespace ChangeSetFixtures
