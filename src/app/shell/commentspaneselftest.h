#pragma once

class QTextStream;

/// A check of the comments controller and the comments pane without a window and without storage:
/// a draft, a refused blank comment, a committed and selected comment, the clipboard prompt, the
/// pane's layout and deletion. Needs a QApplication.
namespace CommentsPaneSelfTest {

/// Runs the steps in order; the first failure writes its message to `err` and returns its status
/// (2 to 7). Success writes "comments pane ok size={width}x{height}" to `out` and returns 0.
int run(QTextStream &out, QTextStream &err);

} // namespace CommentsPaneSelfTest
