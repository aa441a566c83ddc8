#pragma once

/// Gives freed heap memory back to the system. Loading and styling a large review frees far
/// more than it keeps, and the C library's allocator holds freed memory for reuse unless told
/// otherwise, so the process would stay at its high water long after the work settles.
namespace MemoryRelease {

/// Asks for one release once the work of the moment settles: repeated asks within a short
/// quiet time make one release, which runs on a thread of its own so that the main thread never
/// waits for it. Call from the main thread.
void releaseSoon();
/// Runs a release that releaseSoon() asked for now, if any, and waits until none is running.
void waitForPendingRelease();
/// Releases at once on the calling thread; false where the allocator offers no such thing.
bool releaseNow();
/// How many releases have run so far (benchmarks).
int completedReleases();

} // namespace MemoryRelease
