#pragma once

#include "codeview/codeselectioncontext.h"
#include "codeview/codetextview.h"
#include "codeview/find/findstate.h"
#include "comments/reviewcomment.h"
#include "navigation/tsreference.h"

#include <QPointer>
#include <QRectF>
#include <QUuid>
#include <QWidget>
#include <optional>

class CodeFindBar;
class ElidedLabel;
class ExplorerController;
class InlineCommentComposer;
class OverlayTransition;
class QLabel;
class QToolButton;
class ReferencesDropdownOverlay;
class ReviewCommentsController;
class PlaceholderView;

/// The content of the explorer panel: the file on top of the explorer's history with line
/// numbers, under a floating header with the back button, the file's name and folder and the
/// status; the find bar (Ctrl+F), the comments written on the file with the inline composer
/// (Ctrl+K), and the references dropdown. What it cannot decide itself (lookups, starting a
/// draft, opening a reference, selecting a comment) it reports as signals.
class ExplorerPanelView : public QWidget {
    Q_OBJECT

public:
    static constexpr int codeTopInset = 58;
    static constexpr int headerHeight = 42;
    static constexpr int findBarTop = 58;
    /// How long the status line takes to fade in or out, in milliseconds.
    static constexpr int statusFadeDuration = 180;

    ExplorerPanelView(ExplorerController &explorer, ReviewCommentsController &comments,
                      QWidget *parent = nullptr);

    void setFontSize(qreal fontSize);
    qreal fontSize() const { return m_fontSize; }
    /// The project's folder, which the references list names its files' folders relative to.
    void setRootFolder(const QString &rootFolder);

    /// What the empty panel says: "Ctrl-click a symbol in the changes to explore it" ("⌘-click"
    /// on macOS).
    static QString emptyHint();
    /// The header's title: the file name, or "Explorer" without a file.
    QString headerTitle() const;
    /// The folders of the file's display path; none for a file at the top or without a file.
    std::optional<QString> headerSubtitle() const;
    /// The lines of the `source` comments on the shown file, in list order.
    QList<RowRange> commentRanges() const;

    /// Ctrl+K: starts a draft on the selection, or says to select lines first.
    void beginCommentFromKeyboard();
    /// Ctrl+F: opens the find bar.
    void openFind();

    const FindState &findState() const { return m_find; }
    const std::optional<CodeSelectionContext> &currentSelection() const { return m_currentSelection; }

    // The pieces, for tests.
    CodeTextView *codeView() const { return m_code; }
    PlaceholderView *placeholder() const { return m_placeholder; }
    QToolButton *backButton() const { return m_back; }
    ElidedLabel *titleLabel() const { return m_title; }
    ElidedLabel *subtitleLabel() const { return m_subtitle; }
    QLabel *statusLabel() const { return m_status; }
    OverlayTransition *statusTransition() const { return m_statusTransition; }
    CodeFindBar *findBar() const { return m_findBar; }
    InlineCommentComposer *composer() const { return m_composer; }
    ReferencesDropdownOverlay *referencesOverlay() const { return m_references; }

signals:
    /// A Ctrl-click on a symbol of the shown file: its line, 1-based column, and the clicked
    /// character's rectangle in this view's coordinates.
    void commandClicked(const QString &fileUrl, int line, int column, const QRectF &anchor);
    /// Start a draft on the selection of the shown file.
    void addCommentRequested(const std::optional<CodeSelectionContext> &selection);
    /// A reference chosen in the dropdown.
    void openReferenceRequested(const TSReference &reference);
    /// The marker of a comment on the shown file was clicked.
    void commentSelected(const ReviewComment &comment);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void refreshHeader();
    void refreshCode();
    void refreshComposer();
    void entryDidChange();
    void setFind(const FindState &find);
    void selectCommentAt(RowRange rows);
    void layoutPieces();
    void takeFocusBackFrom(QWidget *overlay);
    void applyAppearance();

    QPointer<ExplorerController> m_explorer;
    QPointer<ReviewCommentsController> m_comments;
    qreal m_fontSize = 13;
    FindState m_find;
    std::optional<QRectF> m_composerAnchor;
    std::optional<CodeSelectionContext> m_currentSelection;
    std::optional<QUuid> m_shownEntry;
    // What the code view was last given: a new text for the same entry is the file changed on disk.
    QString m_renderedText;
    std::optional<QUuid> m_renderedEntry;

    CodeTextView *m_code = nullptr;
    PlaceholderView *m_placeholder = nullptr;
    QWidget *m_header = nullptr;
    QToolButton *m_back = nullptr;
    QLabel *m_icon = nullptr;
    ElidedLabel *m_title = nullptr;
    ElidedLabel *m_subtitle = nullptr;
    QLabel *m_status = nullptr;
    CodeFindBar *m_findBar = nullptr;
    InlineCommentComposer *m_composer = nullptr;
    OverlayTransition *m_findTransition = nullptr;
    OverlayTransition *m_composerTransition = nullptr;
    OverlayTransition *m_statusTransition = nullptr;
    ReferencesDropdownOverlay *m_references = nullptr;
};
