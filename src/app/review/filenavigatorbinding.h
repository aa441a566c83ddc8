#pragma once

#include "documents/sidebysidedocument.h"
#include "review/filenavigatormodel.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

class DocumentController;
class FileNavigatorView;
class PaneState;
class ReviewCommentsController;

/// Where the file navigator meets the review: it lists the shown document's files with their
/// reviewed ticks, marks and comment counts (again whenever one of them changes: a refresh, a
/// collapse from a header bar, a comment), makes the file at the review's top the navigator's
/// current row, and carries out what the reader asks for there and from the keyboard: showing a
/// file's header at the top (expanding nothing), ticking it reviewed as its header bar's box
/// does, and moving to the next, previous or next unreviewed file. Main thread only.
class FileNavigatorBinding : public QObject {
    Q_OBJECT

public:
    FileNavigatorBinding(PaneState &state, DocumentController &documents, ReviewCommentsController &comments,
                         FileNavigatorView *view, QObject *parent = nullptr);

    /// The navigator's files for a document: one per section, in its order. A file is reviewed
    /// while it is collapsed, as its header bar's box shows.
    static QList<FileNavigatorModel::File> files(const SideBySideDocument &document,
                                                 const QSet<QString> &collapsedPaths,
                                                 const QSet<QString> &changedSinceReviewed,
                                                 const QSet<QString> &binaryPaths,
                                                 const QHash<QString, int> &commentCounts);
    /// The files whose patch says only that their binary contents differ.
    static QSet<QString> binaryPaths(const QList<ChangeSetDocument::Entry> &entries);

    /// The file whose rows are at the top of the review; none without a document.
    std::optional<QString> currentPath() const;

    /// Brings the file's header to the top of the review.
    void showFile(const QString &path);
    void nextFile();
    void previousFile();
    /// The next file after the current one that is not reviewed, from the first file again after
    /// the last; the status line says so when every file is reviewed.
    void nextUnreviewedFile();

signals:
    /// Return in the navigator's filter field showed a file: the review takes the keyboard.
    void reviewFocusRequested();

private:
    void refreshFiles();
    void refreshCurrent();
    std::optional<int> currentSection() const;
    void showSection(int index);

    PaneState &m_state;
    DocumentController &m_documents;
    ReviewCommentsController &m_comments;
    FileNavigatorView *m_view = nullptr;
    QSet<QString> m_binaryPaths;
    const SideBySideDocument *m_document = nullptr; // compared, never read
    // The file last shown, until the reader scrolls away from where the review landed for it: a
    // file near the end may not reach the top, and a key repeated before the review has scrolled
    // must still go on from it.
    struct Shown {
        int section = 0;
        std::optional<int> landedTop;
    };
    std::optional<Shown> m_shown;
};
