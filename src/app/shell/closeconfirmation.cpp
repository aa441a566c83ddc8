#include "shell/closeconfirmation.h"

#include "comments/commentsavequeue.h"
#include "comments/reviewcommentscontroller.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>

CloseConfirmation::CloseConfirmation()
    : m_ask(&CloseConfirmation::askWithMessageBox)
{
}

void CloseConfirmation::setAsk(Ask ask)
{
    m_ask = ask ? std::move(ask) : Ask(&CloseConfirmation::askWithMessageBox);
}

bool CloseConfirmation::confirm(QWidget *window, Ending ending) const
{
    // A second close or quit while a question is open is the same request: it waits for the answer.
    static bool asking = false;
    if (asking)
        return false;
    const QScopedValueRollback<bool> guard(asking, true);

    if (const std::optional<CommentDraft> draft = ReviewCommentsController::draftBeingWritten()) {
        if (!m_ask(window, draftQuestion(*draft)))
            return false;
    }
    // A save still on its way may yet fail, and a failure may have gone since (a folder made
    // writable again): every unsaved list is tried once more before the user is told.
    CommentSaveQueue::retryUnsaved();
    CommentSaveQueue::waitForAll();
    const QList<CommentSaveQueue::Unsaved> unsaved = CommentSaveQueue::allUnsaved();
    if (!unsaved.isEmpty() && !m_ask(window, unsavedQuestion(unsaved.first().failure, ending)))
        return false;
    return true;
}

CloseConfirmation::Question CloseConfirmation::draftQuestion(const CommentDraft &draft)
{
    return {QStringLiteral("Discard the comment you are writing?"),
            QStringLiteral("Your comment on %1 · %2 hasn’t been added yet.")
                .arg(QFileInfo(draft.filePath).fileName(), draft.lineLabel()),
            QStringLiteral("Discard"), QStringLiteral("Keep Writing")};
}

CloseConfirmation::Question CloseConfirmation::unsavedQuestion(const QString &failure, Ending ending)
{
    const QString reason = QStringLiteral("Couldn’t save comments — %1.").arg(failure);
    if (ending == Ending::quitting)
        return {QStringLiteral("Quit without saving your comments?"),
                reason + QStringLiteral(" They are lost if you quit now."), QStringLiteral("Quit Anyway"),
                QStringLiteral("Don’t Quit")};
    return {QStringLiteral("Close without saving your comments?"),
            reason + QStringLiteral(" They are lost if you close the window now."),
            QStringLiteral("Close Anyway"), QStringLiteral("Don’t Close")};
}

bool CloseConfirmation::askWithMessageBox(QWidget *window, const Question &question)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Cendry"), question.text, QMessageBox::NoButton,
                    window);
    box.setObjectName(QStringLiteral("close-confirmation"));
    box.setInformativeText(question.informativeText);
    QPushButton *proceed = box.addButton(question.proceed, QMessageBox::DestructiveRole);
    proceed->setObjectName(QStringLiteral("close-confirmation-proceed"));
    QPushButton *stay = box.addButton(question.stay, QMessageBox::RejectRole);
    stay->setObjectName(QStringLiteral("close-confirmation-stay"));
    // Staying loses nothing, so it is what Return and Escape choose.
    box.setDefaultButton(stay);
    box.setEscapeButton(stay);
    // The keyboard starts on the safe answer; Tab reaches the other.
    stay->setFocus(Qt::OtherFocusReason);
    box.exec();
    return box.clickedButton() == proceed;
}
