#pragma once

#include "comments/reviewcomment.h"
#include "navigation/definitioncontroller.h"
#include "navigation/explorercontroller.h"
#include "navigation/explorerpanelcontroller.h"
#include "navigation/symbolreferencespresentation.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <optional>

class ExplorerPanelView;
class CommentBinding;
class ReviewCommentsController;
class DocumentController;
class PaneState;

/// Symbol lookups of the review pane and the explorer panel they open: a Ctrl-click in the
/// review document or in the panel asks the language service for the definition (or, on the
/// definition itself, its usages) and shows the answer in the panel, in a references dropdown or
/// as a status. One lookup at a time per pane; everything else waits for no answer. It also opens
/// files from header bars and comments written in the panel. Main thread only.
class LookupBinding : public QObject {
    Q_OBJECT

public:
    /// `pane` is the review pane: the panel floats above its window.
    LookupBinding(PaneState &state, DocumentController &documents, ReviewCommentsController &comments,
                  CommentBinding &commenting, QWidget *pane, QObject *parent = nullptr);

    void setRootUrl(const QString &rootUrl);
    void setFontSize(qreal fontSize);

    /// A Ctrl-click on a row of the main code view: header rows open the file, code rows of the
    /// new version are looked up.
    void commandClickInChanges(int row, int column, const QRectF &anchor);
    /// A Ctrl-click on a line of the file shown in the panel.
    void commandClickInPanel(const QString &fileUrl, int line, int column, const QRectF &anchor);
    /// The open button of a file's header bar: the whole file in the panel.
    void openSection(const QString &path);
    /// A comment card of a comment written in the panel: its file, focused on its lines.
    /// Comments on the review document are left to the comment binding.
    void jumpTo(const ReviewComment &comment);
    /// A comment marker in the panel: the comment is selected and the comments pane shown.
    void selectSourceComment(const ReviewComment &comment);
    /// A reference chosen in the dropdown over the review document.
    void openChangesReference(const TSReference &reference);
    /// Shows the panel with the explorer's file.
    void presentExplorerPanel();

    bool isResolvingDefinition() const { return m_isResolving; }
    /// The references dropdown over the review document, if one is shown.
    const std::optional<SymbolReferencesPresentation> &changesReferencesDropdown() const
    {
        return m_changesReferencesDropdown;
    }
    void setChangesReferencesDropdown(const std::optional<SymbolReferencesPresentation> &dropdown);

    DefinitionController &definitions() { return m_definitions; }
    ExplorerController &explorer() { return m_explorer; }
    ExplorerPanelController &explorerPanel() { return m_panel; }
    /// The panel's content, none before the panel was first shown.
    ExplorerPanelView *explorerView() const;

    static QString resolvingStatus();
    static QString unsupportedFileStatus();
    static QString noNewVersionCodeStatus();

signals:
    /// The comments pane should be shown.
    void commentsPanelRequested(bool shown);
    void changesReferencesDropdownChanged();

private:
    void resolveSymbol(const QString &fileUrl, int line, int column, bool fromPanel, const QRectF &anchor);
    void lookUpReferences(const QString &fileUrl, int line, int column, bool fromPanel, const QRectF &anchor);
    void report(const QString &text, bool fromPanel);
    void clearReport(bool fromPanel);
    void finishLookup() { m_isResolving = false; }
    void openInExplorer(const QString &fileUrl, int line);
    void panelDidClose();
    static bool isSupported(const QString &fileUrl);

    PaneState &m_state;
    DocumentController &m_documents;
    QPointer<ReviewCommentsController> m_comments;
    CommentBinding &m_commenting;
    DefinitionController m_definitions;
    ExplorerController m_explorer;
    ExplorerPanelController m_panel;
    QPointer<ExplorerPanelView> m_view;
    QString m_rootUrl;
    qreal m_fontSize = 13;
    bool m_isResolving = false;
    std::optional<SymbolReferencesPresentation> m_changesReferencesDropdown;
};
