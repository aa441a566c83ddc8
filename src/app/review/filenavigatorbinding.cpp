/*
 * Keeps the navigator's list and current row in step with the review, and turns the reader's
 * requests into scrolls. Changes of document, review, collapse or comments pass through
 * refreshFiles, which builds the whole list again; a scroll only moves the current row. That row
 * comes from the top line of the review, unless m_shown holds a file the reader has just asked
 * for. The moves between files start from currentSection and end in showSection, so the navigator
 * and the keyboard commands agree on where the reader is.
 */
#include "review/filenavigatorbinding.h"

#include "comments/reviewcommentscontroller.h"
#include "documents/filefacts.h"
#include "review/loading/documentcontroller.h"
#include "review/panestate.h"
#include "review/widgets/filenavigatorview.h"

#include <algorithm>

// Connects the signals first and then fills the list by hand, because a review already in the
// state would not announce itself again. The state, documents and comments are kept by reference
// and must outlive their use here.
FileNavigatorBinding::FileNavigatorBinding(PaneState &state, DocumentController &documents,
                                           ReviewCommentsController &comments, FileNavigatorView *view,
                                           QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_documents(documents)
    , m_comments(comments)
    , m_view(view)
{
    for (auto changed : {&PaneState::loadStateChanged, &PaneState::collapsedPathsChanged,
                         &PaneState::changedSinceReviewedPathsChanged})
        connect(&m_state, changed, this, &FileNavigatorBinding::refreshFiles);
    // The binary paths are worked out again before the refresh, since refreshFiles passes on the
    // stored set. They depend on the entries alone, so the other signals do not recompute them.
    connect(&m_state, &PaneState::reviewChanged, this, [this] {
        m_binaryPaths = binaryPaths(m_state.loadedEntries());
        refreshFiles();
    });
    connect(&m_comments, &ReviewCommentsController::commentsChanged, this,
            &FileNavigatorBinding::refreshFiles);
    connect(&m_state, &PaneState::commentPlacementsChanged, this, &FileNavigatorBinding::refreshFiles);
    connect(&m_state, &PaneState::topDocumentLineChanged, this, [this] {
        // The first line reported after a jump is taken as its landing place; a different one
        // later means the reader scrolled. If a jump to a header at row 900 lands at 870 because
        // the document ends, the file stays current at 870, and a report of 860 drops it.
        if (m_shown) {
            if (!m_shown->landedTop)
                m_shown->landedTop = m_state.topDocumentLine();
            else if (*m_shown->landedTop != m_state.topDocumentLine())
                m_shown.reset();
        }
        refreshCurrent();
    });

    connect(m_view, &FileNavigatorView::fileActivated, this, [this](const QString &path, bool fromFilter) {
        showFile(path);
        // A file the size budget left out loads when the reader goes to it.
        const SideBySideDocument *document = m_state.document();
        if (const auto section = document ? document->sectionForPath(path) : std::nullopt;
            section && section->isDeferred)
            m_documents.loadDeferred({path});
        if (fromFilter)
            emit reviewFocusRequested();
    });
    // Nothing is ticked here: the controller changes the state, and the tick comes back through
    // refreshFiles.
    connect(m_view, &FileNavigatorView::reviewedToggleRequested, &m_documents,
            &DocumentController::toggleCollapse);
    m_binaryPaths = binaryPaths(m_state.loadedEntries());
    refreshFiles();
}

// Depends on its arguments alone. A path without a count gets 0, and commentStates is left for
// refreshFiles to fill in.
QList<FileNavigatorModel::File> FileNavigatorBinding::files(const SideBySideDocument &document,
                                                            const QSet<QString> &collapsedPaths,
                                                            const QSet<QString> &changedSinceReviewed,
                                                            const QSet<QString> &binaryPaths,
                                                            const QHash<QString, int> &commentCounts)
{
    QList<FileNavigatorModel::File> files;
    files.reserve(document.sections.size());
    for (const SideBySideDocument::Section &section : document.sections) {
        const QString &path = section.file.path;
        files.append(FileNavigatorModel::File{
            .path = path,
            .oldPath = section.file.oldPath,
            .status = section.file.status,
            .isBinary = binaryPaths.contains(path),
            .additions = section.additions,
            .deletions = section.deletions,
            .isReviewed = collapsedPaths.contains(path),
            .isChangedSinceReviewed = changedSinceReviewed.contains(path),
            .commentCount = commentCounts.value(path),
            .isDeferred = section.isDeferred,
            .skimLabel = section.facts.skimReason
                             ? std::optional(FileFacts::skimLabel(*section.facts.skimReason))
                             : std::nullopt,
            .changeMarks = section.file.marks.names(),
        });
    }
    return files;
}

QSet<QString> FileNavigatorBinding::binaryPaths(const QList<ChangeSetDocument::Entry> &entries)
{
    QSet<QString> paths;
    for (const ChangeSetDocument::Entry &entry : entries) {
        if (ChangeSetDocument::isBinaryPatch(entry))
            paths.insert(entry.file.path);
    }
    return paths;
}

void FileNavigatorBinding::refreshFiles()
{
    const SideBySideDocument *document = m_state.document();
    // m_shown holds an index into the old document's sections, which may be another file in the
    // new one, so it goes when the document changes.
    if (document != m_document) {
        m_document = document;
        m_shown.reset();
    }
    if (!document) {
        // A scope being loaded keeps the list it had, so it does not flicker empty in between.
        if (m_state.loadState().kind != PaneState::LoadState::Kind::loading)
            m_view->setFiles({});
        return;
    }
    // A comment counts where it is now: one the agent's edit moved is on the other file.
    QHash<QString, int> commentCounts;
    QHash<QString, QList<CommentPlacement::State>> commentStates;
    for (const ReviewComment &comment : m_comments.comments()) {
        const CommentPlacement::Placement *placement = m_state.placement(comment.id);
        // A comment not placed yet, or placed without a path, counts for the file it was written
        // on. Of three comments on one file, with one now placed in another, the first file shows
        // 2 and the second 1.
        const QString path = placement && !placement->current.filePath.isEmpty() ? placement->current.filePath
                                                                                 : comment.filePath;
        ++commentCounts[path];
        // Each state is listed once per file, in the order in which the comments bring it up.
        if (placement && !commentStates[path].contains(placement->state))
            commentStates[path].append(placement->state);
    }
    // collapsedPaths holds the files the reader marked reviewed; a file that merely starts
    // collapsed for skimming is not in it and gets no tick.
    QList<FileNavigatorModel::File> listed =
        files(*document, m_state.collapsedPaths(), m_state.changedSinceReviewedPaths(), m_binaryPaths,
              commentCounts);
    for (FileNavigatorModel::File &file : listed)
        file.commentStates = commentStates.value(file.path);
    // The list is set before the current path, so that the path names a file the view already has.
    m_view->setFiles(listed);
    refreshCurrent();
}

std::optional<int> FileNavigatorBinding::currentSection() const
{
    const SideBySideDocument *document = m_state.document();
    if (!document || document->sections.isEmpty())
        return std::nullopt;
    // A file just asked for wins over the scroll position; the index is checked against the size
    // before it is used.
    if (m_shown && m_shown->section < document->sections.size())
        return m_shown->section;
    const int top = m_state.topDocumentLine();
    // The sections are in row order; the current one is the last whose header is not below the top.
    const auto after = std::upper_bound(
        document->sections.cbegin(), document->sections.cend(), top,
        [](int row, const SideBySideDocument::Section &section) { return row < section.headerLine; });
    return after == document->sections.cbegin() ? 0 : int(after - document->sections.cbegin()) - 1;
}

std::optional<QString> FileNavigatorBinding::currentPath() const
{
    const std::optional<int> index = currentSection();
    if (!index)
        return std::nullopt;
    // currentSection returns an index only when there is a document with that section, so neither
    // needs another check.
    return m_state.document()->sections.at(*index).file.path;
}

void FileNavigatorBinding::refreshCurrent()
{
    m_view->setCurrentPath(currentPath());
}

// Needs a shown document and a valid index, which the callers have checked. m_shown is set before
// the scroll is requested, so that a position reported during the request already counts as this
// jump's landing.
void FileNavigatorBinding::showSection(int index)
{
    m_shown = Shown{index, std::nullopt};
    m_state.requestScroll(m_state.document()->sections.at(index).headerLine);
    // The view reports where it landed; until then the navigator already shows where it goes.
    refreshCurrent();
}

// Does nothing for a path that the document does not have.
void FileNavigatorBinding::showFile(const QString &path)
{
    const SideBySideDocument *document = m_state.document();
    if (!document)
        return;
    for (int i = 0; i < document->sections.size(); ++i) {
        if (document->sections.at(i).file.path == path) {
            showSection(i);
            return;
        }
    }
}

// Two quick presses from section 3 lead to 5 even before the review has scrolled, because the
// second starts from m_shown.
void FileNavigatorBinding::nextFile()
{
    const std::optional<int> current = currentSection();
    if (!current)
        return;
    if (*current + 1 < m_state.document()->sections.size())
        showSection(*current + 1);
    else
        m_documents.transientStatus().show(QStringLiteral("This is the last file"));
}

// With the header at row 40 and the top at 55, the first press returns to row 40 and the next goes
// to the file before. Testing m_shown makes that second press move on even if the scroll has not
// been reported yet.
void FileNavigatorBinding::previousFile()
{
    const std::optional<int> current = currentSection();
    if (!current)
        return;
    // Inside a file, the first step goes back to its own header.
    if (!m_shown && m_state.topDocumentLine() > m_state.document()->sections.at(*current).headerLine)
        showSection(*current);
    else if (*current > 0)
        showSection(*current - 1);
    else
        m_documents.transientStatus().show(QStringLiteral("This is the first file"));
}

void FileNavigatorBinding::nextUnreviewedFile()
{
    const std::optional<int> current = currentSection();
    if (!current)
        return;
    const QList<SideBySideDocument::Section> &sections = m_state.document()->sections;
    const QSet<QString> &reviewed = m_state.collapsedPaths();
    // Starts after the current file, wraps round and tries the current one last: from index 2 of
    // four files the order is 3, 0, 1, 2. If the current file is the only one left, its own header
    // is shown.
    for (int step = 1; step <= sections.size(); ++step) {
        const int index = int((*current + step) % sections.size());
        if (!reviewed.contains(sections.at(index).file.path)) {
            showSection(index);
            return;
        }
    }
    m_documents.transientStatus().show(QStringLiteral("Every file is reviewed"));
}
