/*
 * Runs a lookup as a chain of callbacks. Both click handlers set m_isResolving and call
 * resolveSymbol(), which reports a failure, opens the target, or goes on to lookUpReferences()
 * when the target is the clicked line itself. Each end of the chain has to call finishLookup(), or
 * later lookups would be ignored. The fromPanel flag travels along and decides where statuses and
 * references appear. Files are opened in m_explorer first, then presentExplorerPanel() shows them,
 * building the view when there is none.
 */
#include "review/lookupbinding.h"

#include "comments/reviewcommentscontroller.h"
#include "navigation/explorerpanelview.h"
#include "navigation/filesystem.h"
#include "review/comments/commentbinding.h"
#include "review/comments/documentcomments.h"
#include "review/loading/documentcontroller.h"
#include "review/panestate.h"

#include <QDir>
#include <QFileInfo>

LookupBinding::LookupBinding(PaneState &state, DocumentController &documents,
                             ReviewCommentsController &comments, CommentBinding &commenting, QWidget *pane,
                             QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_documents(documents)
    , m_comments(&comments)
    , m_commenting(commenting)
    , m_panel(pane)
{
    connect(&m_explorer, &ExplorerController::stackChanged, this,
            [this] { m_panel.setTitle(m_explorer.panelTitle()); });
    connect(&m_panel, &ExplorerPanelController::closed, this, &LookupBinding::panelDidClose);
}

QString LookupBinding::resolvingStatus()
{
    return QStringLiteral("Resolving…");
}

QString LookupBinding::unsupportedFileStatus()
{
    return QStringLiteral("Definitions are available for TypeScript/JavaScript files.");
}

QString LookupBinding::noNewVersionCodeStatus()
{
    return QStringLiteral("No new-version code on that row.");
}

ExplorerPanelView *LookupBinding::explorerView() const
{
    return m_view;
}

void LookupBinding::setRootUrl(const QString &rootUrl)
{
    // Kept even while there is no view: lookups use it, and presentExplorerPanel() applies it to a
    // view built later.
    m_rootUrl = rootUrl;
    if (m_view)
        m_view->setRootFolder(rootUrl);
}

void LookupBinding::setFontSize(qreal fontSize)
{
    m_fontSize = fontSize;
    if (m_view)
        m_view->setFontSize(fontSize);
}

bool LookupBinding::isSupported(const QString &fileUrl)
{
    // suffix() is the part after the last dot, so "App.TSX" is looked up as "tsx" and "types.d.ts"
    // as "ts".
    return TSServer::supportedExtensions.contains(QFileInfo(fileUrl).suffix().toLower());
}

void LookupBinding::setChangesReferencesDropdown(const std::optional<SymbolReferencesPresentation> &dropdown)
{
    // Setting an equal value emits nothing, so clearing a dropdown that is not shown is silent.
    if (dropdown == m_changesReferencesDropdown)
        return;
    m_changesReferencesDropdown = dropdown;
    emit changesReferencesDropdownChanged();
}

void LookupBinding::commandClickInChanges(int row, int column, const QRectF &anchor)
{
    const SideBySideDocument *document = m_state.document();
    if (!document)
        return;
    const std::optional<SideBySideDocument::Section> section = document->section(row);
    if (!section)
        return;
    // Header rows are tested before the collapsed check, so the header of a collapsed file still
    // opens it. This path needs no language service and works while a lookup is running.
    const auto [headerFirst, headerLast] = section->headerRowRange();
    if (row >= headerFirst && row <= headerLast) {
        m_explorer.open(section->file.url, section->file.path);
        presentExplorerPanel();
        return;
    }
    if (section->isCollapsed || section->isPlaceholder)
        return;
    // Rows count from 1 and fileLines from 0, so row 1 reads index 0. The range check keeps at()
    // within the list; a row outside it counts as one without a line of the new version.
    const std::optional<int> line = row >= 1 && row <= document->column(Side::right).fileLines.size()
                                        ? document->column(Side::right).fileLines.at(row - 1)
                                        : std::nullopt;
    if (!line) {
        m_documents.transientStatus().show(noNewVersionCodeStatus());
        return;
    }
    // A click during a running lookup is dropped, not queued, and leaves the status of that lookup
    // in place.
    if (m_isResolving)
        return;
    if (!isSupported(section->file.url)) {
        m_documents.transientStatus().show(unsupportedFileStatus());
        return;
    }
    // Set before the request goes out, so that the finishLookup() of the answer has the last word
    // however soon it comes.
    m_isResolving = true;
    m_documents.transientStatus().show(resolvingStatus(), false);
    resolveSymbol(section->file.url, *line, column, false, anchor);
}

void LookupBinding::commandClickInPanel(const QString &fileUrl, int line, int column, const QRectF &anchor)
{
    // The panel shows a file directly, so the line arrives as a file line and needs no mapping
    // through the document's rows.
    if (m_isResolving)
        return;
    if (!isSupported(fileUrl)) {
        m_explorer.showStatus(unsupportedFileStatus(), true);
        return;
    }
    m_isResolving = true;
    m_explorer.showStatus(resolvingStatus(), false);
    resolveSymbol(fileUrl, line, column, true, anchor);
}

void LookupBinding::report(const QString &text, bool fromPanel)
{
    if (fromPanel)
        m_explorer.showStatus(text, true);
    else
        m_documents.transientStatus().show(text, true);
}

void LookupBinding::clearReport(bool fromPanel)
{
    if (fromPanel)
        m_explorer.clearStatus();
    else
        m_documents.transientStatus().clear();
}

void LookupBinding::resolveSymbol(const QString &fileUrl, int line, int column, bool fromPanel,
                                  const QRectF &anchor)
{
    // The definition controller answers on the main thread, and never once it (a member) is gone.
    m_definitions.definition(
        m_rootUrl, fileUrl, line, column,
        [this, fileUrl, line, column, fromPanel, anchor](const TSServer::DefinitionResult &result) {
            // The error has to be ruled out first: std::get on the list below would throw if the
            // result held an error.
            if (const auto *error = std::get_if<TSServerError>(&result)) {
                report(error->userMessage(), fromPanel);
                finishLookup();
                return;
            }
            const QList<TSFileSpan> &spans = std::get<QList<TSFileSpan>>(result);
            if (spans.isEmpty()) {
                report(QStringLiteral("No definition found."), fromPanel);
                finishLookup();
                return;
            }
            // When the service names several definitions, the first one is used.
            const TSFileSpan &target = spans.first();
            const bool isDefinitionItself = FileSystem::standardizedResolvedPath(target.file)
                                                == FileSystem::standardizedResolvedPath(fileUrl)
                                            && target.line == line;
            if (isDefinitionItself) {
                // No finishLookup() here: the lookup goes on, and m_isResolving stays set until
                // the references have been answered.
                lookUpReferences(fileUrl, line, column, fromPanel, anchor);
                return;
            }
            clearReport(fromPanel);
            openInExplorer(target.file, target.line);
            presentExplorerPanel();
            finishLookup();
        });
}

void LookupBinding::lookUpReferences(const QString &fileUrl, int line, int column, bool fromPanel,
                                     const QRectF &anchor)
{
    m_definitions.references(m_rootUrl, fileUrl, line, column,
                             [this, fromPanel, anchor](const TSServer::ReferencesResult &result) {
                                 // The lookup is over whatever the answer holds, so the flag is
                                 // released once, ahead of the early returns below.
                                 finishLookup();
                                 if (const auto *error = std::get_if<TSServerError>(&result)) {
                                     report(error->userMessage(), fromPanel);
                                     return;
                                 }
                                 const TSServer::References &answer = std::get<TSServer::References>(result);
                                 QList<TSReference> usages;
                                 // The definition is among the references; without it, a symbol
                                 // that is only declared ends in "No usages found." rather than in
                                 // a dropdown listing itself.
                                 for (const TSReference &reference : answer.references) {
                                     if (!reference.isDefinition)
                                         usages.append(reference);
                                 }
                                 if (usages.isEmpty()) {
                                     report(QStringLiteral("No usages found."), fromPanel);
                                     return;
                                 }
                                 clearReport(fromPanel);
                                 // The name falls back to "symbol" when the service gives none.
                                 // The anchor is the rectangle passed in with the click, carried
                                 // through both requests.
                                 const SymbolReferencesPresentation presentation{
                                     answer.symbolName.value_or(QStringLiteral("symbol")), usages, anchor};
                                 if (fromPanel)
                                     m_explorer.setReferencesDropdown(presentation);
                                 else
                                     setChangesReferencesDropdown(presentation);
                             });
}

void LookupBinding::openInExplorer(const QString &fileUrl, int line)
{
    m_explorer.open(fileUrl, FileSystem::displayPath(m_rootUrl, fileUrl), RowRange{line, line});
}

void LookupBinding::openChangesReference(const TSReference &reference)
{
    setChangesReferencesDropdown(std::nullopt);
    openInExplorer(reference.file, reference.line);
    presentExplorerPanel();
}

void LookupBinding::openSection(const QString &path)
{
    const SideBySideDocument *document = m_state.document();
    const std::optional<SideBySideDocument::Section> section =
        document ? document->sectionForPath(path) : std::nullopt;
    // Without a document, or when the path has no section in the current one, nothing opens.
    if (!section)
        return;
    m_explorer.open(section->file.url, path);
    presentExplorerPanel();
}

void LookupBinding::jumpTo(const ReviewComment &comment)
{
    // m_comments is a QPointer and turns null once the controller is destroyed, hence the check
    // before each use.
    if (comment.origin != ReviewComment::Origin::source || !m_comments)
        return;
    m_comments->setSelectedCommentID(comment.id);
    QString url;
    // Only a leading "~" or "~/" stands for the home folder: mid(1) drops the tilde, so
    // "~/notes/a.ts" becomes the home path plus "/notes/a.ts". A name such as "~a.ts" is taken as
    // a path under the root. QDir::filePath() returns an absolute path unchanged.
    if (comment.filePath == QLatin1String("~") || comment.filePath.startsWith(QLatin1String("~/")))
        url = QDir::homePath() + comment.filePath.mid(1);
    else
        url = QDir(m_rootUrl).filePath(comment.filePath);
    const int first = int(comment.startLine);
    m_explorer.open(QDir::cleanPath(url), comment.filePath,
                    RowRange{first, std::max(first, int(comment.endLine))});
    presentExplorerPanel();
}

void LookupBinding::selectSourceComment(const ReviewComment &comment)
{
    if (!m_comments)
        return;
    m_comments->setSelectedCommentID(comment.id);
    emit commentsPanelRequested(true);
}

void LookupBinding::presentExplorerPanel()
{
    // Built on first need and reused afterwards. Font size and root folder may have been set
    // before that, so the stored values are applied now. As m_view is a QPointer, a view that has
    // been destroyed is replaced by a new one.
    if (!m_view && m_comments) {
        auto *view = new ExplorerPanelView(m_explorer, *m_comments);
        view->setFontSize(m_fontSize);
        view->setRootFolder(m_rootUrl);
        connect(view, &ExplorerPanelView::commandClicked, this, &LookupBinding::commandClickInPanel);
        connect(view, &ExplorerPanelView::addCommentRequested, this,
                [this](const std::optional<CodeSelectionContext> &selection) {
                    m_commenting.beginComment(selection, std::nullopt);
                });
        // The panel is already showing when one of its references is chosen, so opening the file
        // is enough.
        connect(view, &ExplorerPanelView::openReferenceRequested, this,
                [this](const TSReference &reference) { openInExplorer(reference.file, reference.line); });
        connect(view, &ExplorerPanelView::commentSelected, this, &LookupBinding::selectSourceComment);
        m_view = view;
    }
    // Runs for an existing view as well, which brings the panel back with the title of the current
    // file.
    m_panel.present(m_view, m_explorer.panelTitle());
}

void LookupBinding::panelDidClose()
{
    m_explorer.reset();
    // A comment being written on a file of the panel goes with it; one on the review stays.
    if (m_comments && m_comments->draft() && m_comments->draft()->origin == ReviewComment::Origin::source)
        m_comments->cancelDraft();
}
