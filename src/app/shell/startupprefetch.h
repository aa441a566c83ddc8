#pragma once

#include "git/gitchangecontext.h"
#include "review/reviewsnapshot.h"
#include "settings/difflayoutmode.h"

#include <QString>
#include <optional>

/// The review of the folder the application was started on, read while the window is being
/// made: the change set of the branch, then its document, on a thread of their own. The first
/// load that asks for the same folder, scope and layout takes them over, waiting for what is still
/// being read; anything else drops them, so that a later load reads the repository afresh.
/// Without a start every take finds nothing. Thread-safe.
namespace StartupPrefetch {

/// Starts reading; once per process, before the window is made.
void start(const QString &rootUrl, DiffLayoutMode layout);

/// The change set read at start, when it is of `rootUrl` and `scope`; once. Blocking: call it
/// where the change set would otherwise be loaded.
std::optional<GitChangeLoadResult> takeChangeSet(const QString &rootUrl, const GitDiffScope &scope);

/// The snapshot read at start, when it is of this change set and layout; once. While its texts
/// are still being read, the snapshot without them goes to `documentReady` first, as
/// ReviewSnapshot::load would give it. Blocking.
std::optional<ReviewSnapshot> takeSnapshot(const QString &rootUrl, const GitChangeContext &context,
                                           DiffLayoutMode layout,
                                           const ReviewSnapshot::DocumentReady &documentReady);

/// Everything read at start is dropped (when the process ends or in tests); waits for the
/// reading to end.
void reset();

} // namespace StartupPrefetch
