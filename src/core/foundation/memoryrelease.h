#pragma once

/// Gives freed heap memory back to the system. Loading and styling a large review frees far
/// more than it keeps, and the C library's allocator holds freed memory for reuse unless told
/// otherwise, so the process would stay at its high water long after the work settles.
namespace MemoryRelease {

/// Asks for one release once the work of the moment settles: repeated asks within a short
/// quiet time make one release, which runs on a thread of its own so that the main thread never
/// waits for it. Call from the main thread.
void releaseSoon();
/// Lets a release that was asked for wait another quiet time, while work goes on that grows
/// large blocks into the freed memory: what a release gave back, that work would fault back in
/// a page at a time, in one turn for each block it copies. Does nothing when no release is
/// pending. Call from the main thread.
void postponePending();
/// Runs a release that releaseSoon() asked for now, if any, and waits until none is running.
void waitForPendingRelease();
/// Releases at once on the calling thread; false where the allocator offers no such thing.
bool releaseNow();
/// How many releases have run so far (benchmarks).
int completedReleases();

} // namespace MemoryRelease
