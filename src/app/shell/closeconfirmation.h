#pragma once

#include "comments/commentdraft.h"

#include <QString>
#include <functional>

class QWidget;

/// The one place that asks before ending the run would lose what the user wrote: first a comment
/// still being written in a composer, then comments that could not be saved (tried once more
/// before asking). The shell asks only when the user closes the project window or quits; a quit
/// from a signal, the end of the session or the program itself never waits on a question.
class CloseConfirmation {
public:
    enum class Ending { closingWindow, quitting };

    /// One question: its text, the button that ends the run anyway and the one that stays (the
    /// default, also taken by Escape).
    struct Question {
        QString text;
        QString informativeText;
        QString proceed;
        QString stay;

        bool operator==(const Question &) const = default;
    };
    /// Puts the question over the window; true to go ahead.
    using Ask = std::function<bool(QWidget *window, const Question &question)>;

    /// Asks with askWithMessageBox().
    CloseConfirmation();
    /// For tests: another way of asking.
    void setAsk(Ask ask);

    /// Whether the run may end now, asking about what would be lost.
    bool confirm(QWidget *window, Ending ending) const;

    /// "Discard the comment you are writing?"
    static Question draftQuestion(const CommentDraft &draft);
    /// Quitting or closing with comments that could not be saved, and why.
    static Question unsavedQuestion(const QString &failure, Ending ending);
    /// A modal warning box over the window with the question's two buttons.
    static bool askWithMessageBox(QWidget *window, const Question &question);

private:
    Ask m_ask;
};
