#pragma once

#include "comments/reviewcommentscontroller.h"
#include "review/changes/changejumprequest.h"
#include "review/changes/changenavigator.h"
#include "review/comments/commentbinding.h"
#include "review/filenavigatorbinding.h"
#include "review/loading/documentcontroller.h"
#include "review/lookupbinding.h"
#include "review/panestate.h"
#include "review/widgets/codearea.h"
#include "settings/difflayoutmode.h"
#include "shell/appstate.h"

#include <QList>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>
#include <utility>

class CommentsPaneView;
class FileNavigatorView;
class QSplitter;
class QStackedLayout;
class QVariantAnimation;
class ReferencesDropdownOverlay;
class ComposerOverlay;
class FindOverlay;
class PlaceholderView;
class StatusCapsule;

/// The review pane: the file navigator and the comments pane beside the review document, the placeholders
/// shown instead of a document, the status line and the find bar over it. It owns the review's state and
/// controllers and only builds and connects the pieces that do the work.
class ContentPaneView : public QWidget {
    Q_OBJECT

public:
    static constexpr int commentsPaneMinimumWidth = 280;
    static constexpr int primaryPaneMinimumWidth = 520;
    static constexpr int commentsPaneSlideDuration = 200;

    explicit ContentPaneView(QWidget *parent = nullptr);
    ~ContentPaneView() override;

    // Inputs from the root view.
    /// The project folder and its change tree: loads a new change set, attaches its comments.
    void setChangeTree(const QString &rootUrl, const AppState::ChangeTreeState &changeTree);
    void setFontSize(qreal fontSize);
    void setDiffLayout(DiffLayoutMode layout);
    void setShowCommentsPanel(bool shown);
    /// Jumps for a request not handled before.
    void setChangeJumpRequest(const ChangeJumpRequest &request);

    bool showsCommentsPanel() const { return m_showCommentsPanel; }
    qreal fontSize() const { return m_fontSize; }

    /// Shows or hides the file navigator at the left of the review.
    void setShowFileNavigator(bool shown);
    bool showsFileNavigator() const { return m_showFileNavigator; }
    /// The navigator's width while it is shown.
    void setFileNavigatorWidth(int width);
    int fileNavigatorWidth() const;
    /// "Go to File…": shows the navigator if it is hidden and puts the keyboard in its filter field.
    void goToFile();

    // The pieces, for the root view, tests and benchmarks.
    PaneState &state() { return m_state; }
    DocumentController &documents() { return m_documents; }
    CommentBinding &commentBinding() { return m_commenting; }
    ReviewCommentsController &comments() { return m_comments; }
    CommentBinding &commenting() { return m_commenting; }
    LookupBinding &lookups() { return m_lookups; }
    CodeArea *codeArea() const { return m_codeArea; }
    CommentsPaneView *commentsPane() const { return m_commentsPane; }
    FileNavigatorView *fileNavigator() const { return m_navigator; }
    FileNavigatorBinding &fileNavigation() { return *m_fileNavigation; }
    PlaceholderView *placeholder() const { return m_placeholder; }
    StatusCapsule *statusCapsule() const { return m_status; }
    FindOverlay *findOverlay() const { return m_find; }
    ComposerOverlay *composerOverlay() const { return m_composer; }
    /// The references dropdown over the review document.
    ReferencesDropdownOverlay *referencesOverlay() const { return m_references; }
    QSplitter *splitter() const { return m_splitter; }

    /// The comments pane's width when it opens in a pane `width` wide, and its widest.
    static int commentsPaneIdealWidth(int width);
    static int commentsPaneMaximumWidth(int width);

signals:
    /// The pane opened or closed the comments pane by itself (a first comment, a marker click).
    void showCommentsPanelChanged(bool shown);
    /// The placeholder's "Choose Base…" was pressed: the review has nothing to compare.
    void baseChoiceRequested();
    /// The pane showed the file navigator by itself ("Go to File…" while it was hidden).
    void showFileNavigatorChanged(bool shown);
    /// The reader dragged the file navigator's edge.
    void fileNavigatorWidthChanged(int width);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void connectCodeArea();
    void showLoadState();
    /// For the big-branch benchmark (CENDRY_QUIT_WHEN_ALL_LOADED): loads every file left out,
    /// then says how much it shows and holds, and quits.
    void reportWhenAllLoaded();
    void refreshCodeViews();
    void applyCommentsPanel();
    void setCommentsPaneWidth(int paneWidth);
    /// The width the comments pane and the review share.
    int commentsSplitterWidth() const;
    void animateSplitReset();

    PaneState m_state;
    ReviewCommentsController m_comments;
    DocumentController m_documents;
    ChangeNavigator m_changes;
    CommentBinding m_commenting;
    LookupBinding m_lookups;

    qreal m_fontSize = 13;
    bool m_showCommentsPanel = false;
    bool m_showFileNavigator = false;
    int m_fileNavigatorWidth = 0; // set by the constructor
    CodeArea::DocumentInputs m_documentInputs;
    /// The header bars of the shown document with badges on the files changed since reviewed and
    /// the collapses on their way, for those two sets of files.
    struct BadgedHeaders {
        QSet<QString> changedSinceReviewed;
        QSet<QString> togglePending;
        QSet<QString> folded;
        QList<DiffSectionHeaderModel> models;
        RoundScope::Files roundFiles{};
    };
    std::optional<BadgedHeaders> m_badgedHeaders;

    QSplitter *m_navigatorSplitter = nullptr;
    FileNavigatorView *m_navigator = nullptr;
    std::unique_ptr<FileNavigatorBinding> m_fileNavigation;
    QSplitter *m_splitter = nullptr;
    CommentsPaneView *m_commentsPane = nullptr;
    QWidget *m_primary = nullptr;
    QStackedLayout *m_stack = nullptr;
    PlaceholderView *m_placeholder = nullptr;
    CodeArea *m_codeArea = nullptr;
    StatusCapsule *m_status = nullptr;
    FindOverlay *m_find = nullptr;
    ComposerOverlay *m_composer = nullptr;
    ReferencesDropdownOverlay *m_references = nullptr;
    QVariantAnimation *m_splitReset = nullptr;
    QVariantAnimation *m_commentsPaneSlide = nullptr;
};
