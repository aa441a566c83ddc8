#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

/// A fingerprint of everything in a repository's git folders that decides which commits a change
/// set compares, and with what names: HEAD, the loose and packed refs, the configuration and the
/// shallow and graft files, of a linked work tree's own folder too. Taken by reading those files,
/// without running Git, so that a review can tell cheaply whether only the work tree (and the
/// index) may have changed since its change set was loaded. The index and the work tree are left
/// out on purpose: `git status` reads them anyway.
namespace GitRepositoryStamp {

/// Blocking, a few small reads. Absent when the git folders cannot be found or hold more than is
/// worth reading on every refresh; two equal stamps mean none of those files changed in between.
std::optional<QByteArray> take(const QString &repositoryRoot);

} // namespace GitRepositoryStamp
