#pragma once

class SerialQueue;

/// The one queue every review's view-state saves run on, in the order they were made, so that two
/// saves of the same file never land out of order. It sits here, below the review that fills it,
/// so that what ends the application can wait for it without knowing the review.
namespace ViewStateSaveQueue {

SerialQueue &queue();
/// Returns once every save queued so far has finished.
void waitForPendingSaves();

} // namespace ViewStateSaveQueue
