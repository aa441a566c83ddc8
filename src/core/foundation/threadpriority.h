#pragma once

/// Scheduling priority of the calling thread.
namespace ThreadPriority {

/// Lowers the calling thread's priority `by` steps below the application's, so that the window's
/// thread and other work that someone waits for get a core first whenever both want one. Threads
/// and processes it starts afterwards inherit it; it cannot be raised again, so only threads of
/// one's own (not those of a pool) should call it. Linux sets niceness per thread (Qt's thread
/// priorities do nothing under the default policy); elsewhere the thread keeps its priority.
void lowerCurrent(int by);

} // namespace ThreadPriority
