#pragma once

#include "git/gitchangedfile.h"
#include "review/commentplacement.h"
#include "review/fuzzypathmatch.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

/// The changed files of a review as the file navigator lists them: a tree of folders in which a
/// chain of folders holding one folder each reads as one row ("packages/runtime-core/src"), or a
/// flat list in the document's order; filtered by a typed query (FuzzyPathMatch) and by quick
/// filters. The model shows what it is given: the review's state stays with its owner, and a tick
/// of a file's "Reviewed" box is handed back as reviewedToggleRequested. One column; main thread.
class FileNavigatorModel : public QAbstractItemModel {
    Q_OBJECT

public:
    /// The mark a file row shows, from its status (a binary file shows the binary mark).
    enum class Mark { added, modified, deleted, renamed, copied, untracked, binary };

    /// One file of the review, as the navigator shows it.
    struct File {
        QString path;
        std::optional<QString> oldPath{}; // renames and copies
        GitFileStatus status{};
        bool isBinary = false;
        int additions = 0;
        int deletions = 0;
        bool isReviewed = false;
        bool isChangedSinceReviewed = false;
        int commentCount = 0;
        bool isDeferred = false; // the review's size budget left its patch out; it loads on request
        std::optional<QString> skimLabel{}; // "Generated", "Lock file", "Minified": one a reader skims
        QStringList changeMarks{};          // "committed", "staged", "unstaged", "untracked"
        /// The states of the comments on the file now (where a comment was found), each once.
        QList<CommentPlacement::State> commentStates{};

        bool operator==(const File &) const = default;
    };

    /// Which files are listed. A file is listed when it passes every filter that is set.
    struct Filter {
        QString query{};
        bool unreviewed = false;
        bool withComments = false;
        bool changedSinceReviewed = false;
        bool hidesSkimmed = false; // generated, lock and minified files are left out
        /// Only the files with a comment in this state (edited, moved… since it was written).
        std::optional<CommentPlacement::State> commentState{};
        std::optional<Mark> mark{};

        bool isEmpty() const { return *this == Filter{}; }
        bool operator==(const Filter &) const = default;
    };

    enum Role {
        PathRole = Qt::UserRole + 1, // a file's path, a folder's path (compacted folders: the deepest)
        IsFolderRole,
        MarkRole,    // int(Mark), files only
        OldPathRole, // renames and copies
        AdditionsRole,
        DeletionsRole,
        ReviewedRole,     // files
        CommentCountRole, // files
        ChangedSinceReviewedRole,
        MatchPositionsRole, // QList<int>: the matched letters in the row's display text
        FileCountRole,      // folders: the listed files below them
        ReviewedCountRole,  // folders: how many of those are reviewed
        DeferredRole,       // files: left out for the size budget, loaded when activated
        ChangeMarksRole,    // files: QStringList, "committed", "staged", "unstaged", "untracked"
    };

    explicit FileNavigatorModel(QObject *parent = nullptr);

    /// The review's files in the document's order. When the same files come again with other
    /// marks, counts or ticks and the same files stay listed, only their rows change (dataChanged);
    /// otherwise the rows are built again (a model reset).
    void setFiles(QList<File> files);
    const QList<File> &files() const { return m_files; }
    void setFilter(const Filter &filter);
    const Filter &filter() const { return m_filter; }
    /// A flat list of paths instead of the folder tree; while a query is typed the flat list is in
    /// the order of the matches' scores, best first.
    void setFlat(bool flat);
    bool isFlat() const { return m_flat; }

    /// The row of the listed file or folder with this path; invalid when it is not listed.
    QModelIndex indexForPath(const QString &path) const;
    /// The listed file that the query finds best (the first listed without a query); none when no
    /// file is listed. Ties go to the shorter path, then to the earlier file.
    std::optional<QString> bestMatch() const;
    /// The listed files, in the order their rows show.
    QStringList listedPaths() const;
    /// The index in files() of the file at the row; none for a folder.
    std::optional<int> fileAt(const QModelIndex &index) const;

    /// "added", "modified", …: the mark's word for a reader.
    static QString markName(Mark mark);
    /// "A", "M", "D", "R", "C", "U", "B".
    static QString markLetter(Mark mark);
    static Mark markOf(const File &file);
    /// "file1.ts, modified, +3 −1, reviewed": what assistive technology reads for a file row.
    static QString accessibleText(const File &file);
    /// "+3 −1".
    static QString countsText(int additions, int deletions);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    /// The reader ticked or cleared a file's box (setData with Qt::CheckStateRole).
    void reviewedToggleRequested(const QString &path);

private:
    struct Node {
        int parent = -1;
        int row = 0;
        int file = -1; // index in m_files; -1 for a folder or the root
        QString text;  // what the row shows
        QString path;
        int textStart = 0; // where text begins in the file's path (files) or the folder's path
        QList<int> children;
        int fileCount = 0;
        int reviewedCount = 0;
        QList<int> positions; // matched letters in text
        int bestScore = 0;
    };

    bool passes(int file) const;
    void rematch();
    QList<int> listedFiles() const;
    void rebuild();
    void buildTree(const QList<int> &listed);
    void buildFlat(const QList<int> &listed);
    void countFolders();
    int nodeOf(const QModelIndex &index) const;
    QModelIndex indexOfNode(int node) const;

    QList<File> m_files;
    QStringList m_readable; // by file: the path as a row shows it, one character for each of its own
    Filter m_filter;
    bool m_flat = false;
    std::vector<std::optional<FuzzyPathMatch>> m_matches; // by file, for m_filter.query
    std::vector<Node> m_nodes;                            // m_nodes[0] is the root
    std::vector<int> m_nodeOfFile;                        // by file; -1 when not listed
    QList<int> m_listed;                                  // the listed files, in m_files' order
    QHash<QString, int> m_nodeOfPath;                     // listed files and folders
};
