#pragma once

#include "comments/reviewcomment.h"
#include "review/commentplacement.h"

#include <QHash>

#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QWidget>

class QKeyEvent;
class QLabel;
class QPropertyAnimation;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class PanelButton;
class QPushButton;
class ReviewCommentsController;

/// The side column listing the review's comments as cards, with their count, a button that copies
/// them all as one prompt and one that clears them after a confirmation. It shows the controller's
/// data and owns none: a click on a card asks for a jump, the controller does the rest.
class CommentsPaneView : public QWidget {
    Q_OBJECT

public:
    /// The pane is never narrower.
    static constexpr int minimumPaneWidth = 280;

    explicit CommentsPaneView(ReviewCommentsController *controller, QWidget *parent = nullptr);

    ReviewCommentsController *controller() const { return m_controller; }
    qreal fontSize() const { return m_fontSize; }
    void setFontSize(qreal fontSize);

    /// True while the clear confirmation is shown.
    bool isClearConfirmationShown() const;

    /// The comments whose code has changed since they were written; their cards say so.
    void setCommentsWithChangedLines(const QSet<QUuid> &ids);
    /// Where each comment stands now, by id: the cards say how its code fared and where it is.
    void setPlacements(const QHash<QUuid, CommentPlacement::Placement> &placements);
    /// How a placement reads on a card: "Edited 1/4 · lines 2–6, was 2–5", "Moved to b.cpp ·
    /// lines 3–4, was 40–41", "Removed · near line 40, was 40–41"; empty for lines unchanged
    /// where they were.
    static QString placementText(const CommentPlacement::Placement &placement);
    /// "Resolved" or "Won’t fix"; empty for an open comment.
    static QString statusText(ReviewComment::Status status);
    /// "Agent · round 2" over a reply (the reviewer is "You"; before the first round no round).
    static QString replyHeading(const ReviewComment::Reply &reply);
    /// "The agent says it’s done (round 2): {text}".
    static QString doneProposalText(const ReviewComment::DoneProposal &proposal);
    /// The filter's title with its count: "Open 3", "Resolved 1", "All 4".
    static QString filterTitle(int filter, qsizetype count);
    const QSet<QUuid> &commentsWithChangedLines() const { return m_commentsWithChangedLines; }
    /// The note shown on such a card.
    static QString linesChangedText();

    /// The status under the header while the comments could not be saved: "Couldn’t save
    /// comments — {reason}".
    static QString saveFailureText(const QString &failure);
    /// The save status shown now; empty while the comments are saved.
    QString saveStatusText() const;

    /// The snippet text of a comment's code: blank lines at both ends dropped and the indent all
    /// non-blank lines share removed.
    static QString dedentedCodeText(const QString &codeText);

signals:
    /// A card was clicked; the review pane selects the comment and shows its code.
    void jumpRequested(const ReviewComment &comment);

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildCards();
    void refreshHeader();
    void refreshSelection();
    void refreshChangedLines();
    void refreshFilter();
    void refreshEmptyState();
    void refreshSaveStatus();
    void scrollToSelectedCard();
    bool handleListKey(QKeyEvent *event);
    void showClearConfirmation();
    void applyFonts();
    void applyColors();

    QPointer<ReviewCommentsController> m_controller;
    qreal m_fontSize = 13;
    QSet<QUuid> m_commentsWithChangedLines;
    QHash<QUuid, CommentPlacement::Placement> m_placements;
    QWidget *m_filterBar = nullptr;
    QList<QPushButton *> m_filterButtons; // open, resolved, all

    QLabel *m_title = nullptr;
    QLabel *m_countBadge = nullptr;
    PanelButton *m_copyButton = nullptr;
    PanelButton *m_clearButton = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_emptyState = nullptr;
    QLabel *m_emptyIcon = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyHint = nullptr;
    QScrollArea *m_list = nullptr;
    QWidget *m_cardColumn = nullptr;
    QVBoxLayout *m_cardLayout = nullptr;
    QWidget *m_saveStatus = nullptr;
    QLabel *m_saveStatusIcon = nullptr;
    QLabel *m_saveStatusText = nullptr;
    QWidget *m_confirmation = nullptr;
    QPropertyAnimation *m_scrollAnimation = nullptr;
};
