/*
 * Walks one comments controller through a comment's whole life, stopping at the first step whose
 * result is wrong. The steps build on each other: the draft that survives the refusal is the one
 * committed, and the committed comment is then exported, laid out and deleted. The pane is built
 * only for the layout step; the others question the controller directly.
 */
#include "shell/commentspaneselftest.h"

#include "comments/commentspaneview.h"
#include "comments/reviewcommentscontroller.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLayout>
#include <QTextStream>

namespace {

// The pane's room in the check, as a window would give it.
constexpr QRect paneFrame(0, 0, 420, 520);

// Flushes at once, so the message is out before the caller acts on the returned status.
int fail(QTextStream &err, const char *message, int status)
{
    err << message;
    err.flush();
    return status;
}

} // namespace

int CommentsPaneSelfTest::run(QTextStream &out, QTextStream &err)
{
    ReviewCommentsController controller; // no store: nothing is read or written
    controller.beginDraft(CommentDraft{QStringLiteral("src/main.ts"), ReviewComment::Origin::diff, 2, 2,
                                       QStringLiteral("+greet")});
    if (!controller.draft())
        return fail(err, "comments pane: draft did not start\n", 2);

    // Spaces, not an empty string: blank text must be refused too, and the draft kept, since the
    // next step sets its text without starting another.
    controller.setDraftText(QStringLiteral("   "));
    if (controller.commitDraft() || !controller.draft())
        return fail(err, "comments pane: empty comment was accepted\n", 3);

    controller.setDraftText(QStringLiteral("Give this a doc comment."));
    const std::optional<ReviewComment> comment = controller.commitDraft();
    // An unset selection differs from every id, so a commit that selects nothing fails here too.
    if (!comment || controller.comments().size() != 1 || controller.draft()
        || controller.selectedCommentID() != comment->id)
        return fail(err, "comments pane: commit did not produce a selected comment\n", 4);

    // The user's clipboard text is put back once the prompt has been read.
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString previous = clipboard->text();
    controller.copyAllToPasteboard();
    const QString copied = clipboard->text();
    if (!previous.isEmpty()) {
        clipboard->clear();
        clipboard->setText(previous);
    }
    // Checked only after the restore, so a failure return cannot skip it.
    if (!copied.contains(QStringLiteral("src/main.ts")) || !copied.contains(QStringLiteral("+greet"))
        || !copied.contains(QStringLiteral("Give this a doc comment.")))
        return fail(err, "comments pane: clipboard export missing content\n", 5);

    // Outlives the pane, which is gone before the deletion below.
    QSize fitting;
    {
        // Laid out off screen: the pane is never shown.
        CommentsPaneView pane(&controller);
        pane.setFontSize(13);
        pane.setGeometry(paneFrame);
        if (QLayout *layout = pane.layout())
            layout->activate();
        fitting = pane.sizeHint();
    }
    if (fitting.width() <= 0 || fitting.height() <= 0)
        return fail(err, "comments pane: no visible layout\n", 6);

    controller.deleteComment(comment->id);
    if (!controller.comments().isEmpty() || controller.selectedCommentID())
        return fail(err, "comments pane: delete did not clear state\n", 7);

    out << QStringLiteral("comments pane ok size=%1x%2\n").arg(fitting.width()).arg(fitting.height());
    out.flush();
    return 0;
}
