/*
 * Turns a list of changed files into rows for Qt item views. Filtering and matching decide which
 * files are listed, then a flat or a folder layout is built as nodes in one vector, and model
 * indexes carry a node's position in that vector as their internal id. Because of that, whatever
 * changes the set of rows goes through a full rebuild inside a model reset, while changes to marks
 * or counts alone refresh the rows in place. Match results must be up to date before a rebuild,
 * since the filter and both layouts read them by file index. Ticks are passed on as a signal and
 * come back as new files.
 */
#include "filenavigatormodel.h"

#include "foundation/text.h"

#include <QHash>
#include <algorithm>

namespace {

// Three characters long, which counts when matched letters are shifted past an old name put in
// front of a row's text.
const QString renameArrow = QStringLiteral(" \u2192 ");

// A name as one row shows it: its bytes that are not UTF-8 as git writes them, and each control
// character as its picture (a line break in a name must not break the row). Every character
// stays one character, so matched letters keep their places.
QString shownName(QStringView path)
{
    QString shown = Text::readableName(path);
    for (QChar &c : shown) {
        // The control pictures start at U+2400 in the order of the control characters, so a line
        // feed (0x0A) becomes U+240A. Delete lies outside that run and gets U+2421 below.
        if (c.unicode() < 0x20)
            c = QChar(char16_t(0x2400 + c.unicode()));
        else if (c.unicode() == 0x7F)
            c = QChar(char16_t(0x2421));
    }
    return shown;
}

} // namespace

FileNavigatorModel::FileNavigatorModel(QObject *parent)
    : QAbstractItemModel(parent)
{
    // Node 0 is the root and must exist before any files arrive, because an invalid index maps to
    // it and rowCount reads it at once.
    m_nodes.emplace_back();
}

QString FileNavigatorModel::markName(Mark mark)
{
    switch (mark) {
    case Mark::added:
        return QStringLiteral("added");
    // Leaves the switch for the shared return at the end, which also serves a value outside the
    // enumeration.
    case Mark::modified:
        break;
    case Mark::deleted:
        return QStringLiteral("deleted");
    case Mark::renamed:
        return QStringLiteral("renamed");
    case Mark::copied:
        return QStringLiteral("copied");
    case Mark::untracked:
        return QStringLiteral("untracked");
    case Mark::binary:
        return QStringLiteral("binary");
    }
    return QStringLiteral("modified");
}

QString FileNavigatorModel::markLetter(Mark mark)
{
    switch (mark) {
    case Mark::added:
        return QStringLiteral("A");
    case Mark::modified:
        break;
    case Mark::deleted:
        return QStringLiteral("D");
    case Mark::renamed:
        return QStringLiteral("R");
    case Mark::copied:
        return QStringLiteral("C");
    case Mark::untracked:
        return QStringLiteral("U");
    case Mark::binary:
        return QStringLiteral("B");
    }
    return QStringLiteral("M");
}

FileNavigatorModel::Mark FileNavigatorModel::markOf(const File &file)
{
    // Binary wins over the status: a deleted binary file gets the binary mark, so filtering by the
    // deleted mark does not list it.
    if (file.isBinary)
        return Mark::binary;
    switch (file.status.kind) {
    case GitFileStatus::Kind::added:
        return Mark::added;
    case GitFileStatus::Kind::deleted:
        return Mark::deleted;
    case GitFileStatus::Kind::renamed:
        return Mark::renamed;
    case GitFileStatus::Kind::copied:
        return Mark::copied;
    case GitFileStatus::Kind::untracked:
        return Mark::untracked;
    // These kinds have no mark of their own and show as modified.
    case GitFileStatus::Kind::modified:
    case GitFileStatus::Kind::typeChanged:
    case GitFileStatus::Kind::conflicted:
    case GitFileStatus::Kind::unknown:
        break;
    }
    return Mark::modified;
}

QString FileNavigatorModel::countsText(int additions, int deletions)
{
    // The minus is U+2212, not the ASCII hyphen, so text compared with this must use the same
    // character.
    return QStringLiteral("+%1 \u2212%2").arg(additions).arg(deletions);
}

QString FileNavigatorModel::accessibleText(const File &file)
{
    const QString readable = shownName(file.path);
    // Without a slash lastIndexOf gives -1, so mid starts at 0 and keeps the whole name.
    QStringList parts{readable.mid(readable.lastIndexOf(u'/') + 1), markName(markOf(file))};
    if (file.oldPath)
        parts.append(QStringLiteral("from %1").arg(shownName(*file.oldPath)));
    if (file.skimLabel)
        parts.append(file.skimLabel->toLower());
    // A deferred file says so in place of its counts; a loaded binary file gets neither.
    if (file.isDeferred)
        parts.append(QStringLiteral("not loaded"));
    else if (!file.isBinary)
        parts.append(countsText(file.additions, file.deletions));
    parts.append(file.isReviewed ? QStringLiteral("reviewed") : QStringLiteral("not reviewed"));
    if (file.isChangedSinceReviewed)
        parts.append(QStringLiteral("changed since reviewed"));
    if (file.commentCount > 0)
        parts.append(file.commentCount == 1 ? QStringLiteral("1 comment")
                                            : QStringLiteral("%1 comments").arg(file.commentCount));
    return parts.join(QStringLiteral(", "));
}

// Takes one of three ways: other paths, or the same in another order, match and build everything
// anew; equal files do nothing; changed details refresh rows in place if the listing and the row
// texts hold. The readable names and matches survive the last way because they depend only on
// paths and the query.
void FileNavigatorModel::setFiles(QList<File> files)
{
    // The sizes are compared first because std::equal is given no end for the second range and
    // would read past it if that one were shorter.
    const bool samePaths = files.size() == m_files.size()
                           && std::equal(files.cbegin(), files.cend(), m_files.cbegin(),
                                         [](const File &a, const File &b) { return a.path == b.path; });
    if (!samePaths) {
        m_files = std::move(files);
        m_readable.clear();
        m_readable.reserve(m_files.size());
        for (const File &file : std::as_const(m_files))
            m_readable.append(shownName(file.path));
        // Must come before the rebuild, which looks up a match for each of the new files.
        rematch();
        rebuild();
        return;
    }
    QList<int> changed;
    for (int i = 0; i < files.size(); ++i) {
        if (files.at(i) != m_files.at(i))
            changed.append(i);
    }
    if (changed.isEmpty())
        return;
    // Renames keep their path but may change the text their row shows.
    const bool sameTexts = std::all_of(changed.cbegin(), changed.cend(),
                                       [&](int i) { return files.at(i).oldPath == m_files.at(i).oldPath; });
    m_files = std::move(files);
    // The new files are already in place here, so listedFiles judges them against the listing the
    // rows were built from. With the unreviewed filter on, a file that comes back reviewed drops
    // out, the lists differ and the rows are rebuilt.
    if (!sameTexts || listedFiles() != m_listed) {
        rebuild();
        return;
    }
    // The counts must be right before the signals below, as a view may read the folder rows while
    // it handles them.
    countFolders();
    // The changed files' rows and the folders above them, whose counts may have moved.
    QList<int> nodes;
    for (int file : std::as_const(changed)) {
        // Climbs from the file's row to the top. An unlisted file starts at -1 and a top-level row
        // has parent 0, so neither the root nor a missing row is reported.
        for (int node = m_nodeOfFile[size_t(file)]; node > 0; node = m_nodes[size_t(node)].parent) {
            // A node already collected brought its ancestors along, so the rest of the climb would
            // only repeat them.
            if (nodes.contains(node))
                break;
            nodes.append(node);
        }
    }
    for (int node : std::as_const(nodes)) {
        const QModelIndex index = indexOfNode(node);
        emit dataChanged(index, index);
    }
}

void FileNavigatorModel::setFilter(const Filter &filter)
{
    if (filter == m_filter)
        return;
    // Compared before the old filter is overwritten; matches depend on the query alone, so a
    // change of the other filters keeps them.
    const bool newQuery = filter.query != m_filter.query;
    m_filter = filter;
    if (newQuery)
        rematch();
    rebuild();
}

void FileNavigatorModel::setFlat(bool flat)
{
    if (flat == m_flat)
        return;
    m_flat = flat;
    rebuild();
}

// Refills the matches, one slot per file, from the readable names. An empty slot means the query
// does not match that file; passes rejects it, which is why code working on listed files may
// dereference its match unchecked.
void FileNavigatorModel::rematch()
{
    m_matches.assign(size_t(m_files.size()), std::nullopt);
    for (qsizetype i = 0; i < m_files.size(); ++i)
        m_matches[size_t(i)] = FuzzyPathMatch::match(m_readable.at(i), m_filter.query);
}

bool FileNavigatorModel::passes(int index) const
{
    const File &file = m_files.at(index);
    if (!m_matches[size_t(index)])
        return false;
    if (m_filter.unreviewed && file.isReviewed)
        return false;
    if (m_filter.withComments && file.commentCount == 0)
        return false;
    if (m_filter.changedSinceReviewed && !file.isChangedSinceReviewed)
        return false;
    if (m_filter.hidesSkimmed && file.skimLabel)
        return false;
    // One comment in the wanted state is enough, whatever states the file's other comments have.
    if (m_filter.commentState && !file.commentStates.contains(*m_filter.commentState))
        return false;
    if (m_filter.mark && markOf(file) != *m_filter.mark)
        return false;
    return true;
}

// Gives indexes in ascending order. The comparison in setFiles and the tie rule in bestMatch both
// rely on that order.
QList<int> FileNavigatorModel::listedFiles() const
{
    QList<int> listed;
    for (int i = 0; i < int(m_files.size()); ++i) {
        if (passes(i))
            listed.append(i);
    }
    return listed;
}

// Replaces all nodes, and with them the meaning of the internal ids in existing indexes, so the
// whole change stays between the begin and end of the reset. The listing is kept for the next
// setFiles to compare with.
void FileNavigatorModel::rebuild()
{
    beginResetModel();
    m_listed = listedFiles();
    m_nodes.clear();
    m_nodes.emplace_back();
    // Files that the layout does not reach keep -1, which marks them as having no row.
    m_nodeOfFile.assign(size_t(m_files.size()), -1);
    if (m_flat)
        buildFlat(m_listed);
    else
        buildTree(m_listed);
    countFolders();
    m_nodeOfPath.clear();
    m_nodeOfPath.reserve(qsizetype(m_nodes.size()));
    for (size_t node = 1; node < m_nodes.size(); ++node) {
        // Skips folders merged into the row above them. Such a folder has the same path as the row
        // that took it over, or a part of it, and its later position would let it replace the live
        // row in the map.
        if (m_nodes[node].parent >= 0)
            m_nodeOfPath.insert(m_nodes[node].path, int(node));
    }
    endResetModel();
}

void FileNavigatorModel::buildFlat(const QList<int> &listed)
{
    QList<int> order = listed;
    if (!m_filter.query.isEmpty()) {
        // The higher score goes first, then the shorter path; the stable sort leaves full ties in
        // the document's order. Without a query that order is not touched at all.
        std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
            const int scoreA = m_matches[size_t(a)]->score;
            const int scoreB = m_matches[size_t(b)]->score;
            if (scoreA != scoreB)
                return scoreA > scoreB;
            return m_readable.at(a).size() < m_readable.at(b).size();
        });
    }
    m_nodes.reserve(size_t(order.size()) + 1);
    for (int file : std::as_const(order)) {
        Node node;
        node.parent = 0;
        node.row = int(m_nodes[0].children.size());
        node.file = file;
        node.path = m_files.at(file).path;
        const QString prefix =
            m_files.at(file).oldPath ? shownName(*m_files.at(file).oldPath) + renameArrow : QString();
        node.text = prefix + m_readable.at(file);
        // The query was matched against the new path only, so positions move right by the prefix.
        // With "a.ts → " in front, 7 characters, a letter matched at 0 is highlighted at 7.
        for (int position : std::as_const(m_matches[size_t(file)]->positions))
            node.positions.append(position + int(prefix.size()));
        node.bestScore = m_matches[size_t(file)]->score;
        // The size before push_back is the index the node is about to get.
        m_nodeOfFile[size_t(file)] = int(m_nodes.size());
        m_nodes[0].children.append(int(m_nodes.size()));
        m_nodes.push_back(std::move(node));
    }
}

// Works in passes that need each other's results: create folders and files, merge chains of single
// folders, number the rows, then spread match highlights to the folders. For "src/core/a.cpp" the
// first pass makes "src" with textStart 0, "core" with textStart 4 and the file row "a.cpp" with
// textStart 9.
void FileNavigatorModel::buildTree(const QList<int> &listed)
{
    m_nodes.reserve(size_t(listed.size()) * 2 + 1);
    QHash<QString, int> folders; // folder path (as a reader sees it) → node
    folders.reserve(listed.size());
    for (int file : listed) {
        const QString &readable = m_readable.at(file);
        int parent = 0;
        qsizetype start = 0;
        for (qsizetype slash = readable.indexOf(u'/'); slash >= 0; slash = readable.indexOf(u'/', start)) {
            // An empty segment ("a//b") is no folder of its own.
            if (slash > start) {
                // Keyed by the whole path up to the slash, so folders of the same name under
                // different parents stay apart.
                const QString folder = readable.left(slash);
                auto found = folders.constFind(folder);
                int node;
                if (found == folders.cend()) {
                    node = int(m_nodes.size());
                    Node made;
                    made.parent = parent;
                    made.text = readable.mid(start, slash - start);
                    made.path = folder;
                    made.textStart = int(start);
                    // Nodes are reached by index, not by a kept reference, because push_back may
                    // move the vector's storage. Appending a child after its parent also sets up
                    // the order countFolders needs.
                    m_nodes[size_t(parent)].children.append(node);
                    m_nodes.push_back(std::move(made));
                    folders.insert(folder, node);
                } else {
                    node = *found;
                }
                parent = node;
            }
            start = slash + 1;
        }
        const File &entry = m_files.at(file);
        Node node;
        node.parent = parent;
        node.file = file;
        node.path = entry.path;
        node.textStart = int(start);
        QString prefix;
        if (entry.oldPath) {
            const QString old = shownName(*entry.oldPath);
            const qsizetype oldSlash = old.lastIndexOf(u'/');
            // A file renamed within its folder shows the old name only.
            prefix =
                (old.left(oldSlash + 1) == readable.left(start) ? old.mid(oldSlash + 1) : old) + renameArrow;
        }
        node.text = prefix + readable.mid(start);
        for (int position : std::as_const(m_matches[size_t(file)]->positions)) {
            // Letters matched in the folder part are left to the folder rows. With start 9 and a
            // prefix of 7, a match at 10 lands at 10 - 9 + 7 = 8 in the row's text.
            if (position >= start)
                node.positions.append(position - int(start) + int(prefix.size()));
        }
        node.bestScore = m_matches[size_t(file)]->score;
        const int index = int(m_nodes.size());
        m_nodeOfFile[size_t(file)] = index;
        m_nodes[size_t(parent)].children.append(index);
        m_nodes.push_back(std::move(node));
    }

    // A folder that holds one folder and nothing else reads as one row with it.
    std::vector<int> pending(m_nodes[0].children.cbegin(), m_nodes[0].children.cend());
    while (!pending.empty()) {
        const int folder = pending.back();
        pending.pop_back();
        if (m_nodes[size_t(folder)].file >= 0)
            continue;
        // Repeats on the same row until it holds several children or a file, so "packages",
        // "runtime-core" and "src" collapse into one. The row keeps the textStart of its outermost
        // folder and takes the path of its deepest.
        while (m_nodes[size_t(folder)].children.size() == 1
               && m_nodes[size_t(m_nodes[size_t(folder)].children.first())].file < 0) {
            const int only = m_nodes[size_t(folder)].children.first();
            // These references hold because no node is added or removed during the merging.
            Node &kept = m_nodes[size_t(folder)];
            Node &absorbed = m_nodes[size_t(only)];
            kept.text += u'/' + absorbed.text;
            kept.path = absorbed.path;
            kept.children = std::move(absorbed.children);
            absorbed.children.clear();
            // The merged node stays in the vector, since removing it would shift every later
            // index. Parent -1 and no children mark it as out of the tree, and later passes skip
            // it.
            absorbed.parent = -1;
            // Without this the climb from a file to its folders would end in the merged node and
            // miss the visible rows above.
            for (int child : std::as_const(kept.children))
                m_nodes[size_t(child)].parent = folder;
        }
        for (int child : std::as_const(m_nodes[size_t(folder)].children))
            pending.push_back(child);
    }
    // Rows are numbered only now that the child lists are final; indexOfNode hands these numbers
    // to the views.
    for (Node &node : m_nodes) {
        for (int row = 0; row < int(node.children.size()); ++row)
            m_nodes[size_t(node.children.at(row))].row = row;
    }

    // A folder highlights the letters its best-matching file matched in the folder's text.
    if (m_filter.query.isEmpty())
        return;
    // Tells a folder that has no highlight yet from one whose best score happens to equal the
    // default 0.
    std::vector<bool> highlighted(m_nodes.size(), false);
    for (int file : listed) {
        const FuzzyPathMatch &match = *m_matches[size_t(file)];
        for (int folder = m_nodes[size_t(m_nodeOfFile[size_t(file)])].parent; folder > 0;
             folder = m_nodes[size_t(folder)].parent) {
            Node &node = m_nodes[size_t(folder)];
            // On equal scores the earlier listed file keeps the highlight.
            if (highlighted[size_t(folder)] && node.bestScore >= match.score)
                continue;
            highlighted[size_t(folder)] = true;
            node.bestScore = match.score;
            node.positions.clear();
            for (int position : match.positions) {
                // Keeps the letters that fall inside this folder's own text. For "core" with
                // textStart 4, matches at 4 and 10 leave only 4, shown at 0.
                if (position >= node.textStart && position < node.textStart + node.text.size())
                    node.positions.append(position - node.textStart);
            }
        }
    }
}

void FileNavigatorModel::countFolders()
{
    // Children come after their parents in m_nodes (a compacted folder keeps its place above the
    // rows it took over), so one backward pass adds every row into its parent.
    for (Node &node : m_nodes) {
        if (node.file < 0) {
            node.fileCount = 0;
            node.reviewedCount = 0;
        } else {
            node.fileCount = 1;
            node.reviewedCount = m_files.at(node.file).isReviewed ? 1 : 0;
        }
    }
    // Tests before it decrements: with three nodes it visits 2 and 1 and stops short of the root,
    // and with the root alone it does not run.
    for (size_t i = m_nodes.size(); i-- > 1;) {
        const Node &node = m_nodes[i];
        if (node.parent < 0)
            continue;
        m_nodes[size_t(node.parent)].fileCount += node.fileCount;
        m_nodes[size_t(node.parent)].reviewedCount += node.reviewedCount;
    }
}

// Maps an invalid index to the root, which is how Qt asks for the top level. An index from before
// a reset must not be passed in, as its id may name another node or none.
int FileNavigatorModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? int(index.internalId()) : 0;
}

QModelIndex FileNavigatorModel::indexOfNode(int node) const
{
    // The root and the -1 parent both become the invalid index, so views see top-level rows as
    // having no parent.
    if (node <= 0)
        return {};
    return createIndex(m_nodes[size_t(node)].row, 0, quintptr(node));
}

// Files are found by their raw path, folders by the readable form. A merged row answers only to
// its deepest folder: "packages/runtime-core/src" is found, "packages" is not.
QModelIndex FileNavigatorModel::indexForPath(const QString &path) const
{
    const auto found = m_nodeOfPath.constFind(path);
    return found == m_nodeOfPath.cend() ? QModelIndex() : indexOfNode(*found);
}

std::optional<QString> FileNavigatorModel::bestMatch() const
{
    if (m_listed.isEmpty())
        return std::nullopt;
    // Asks for the first file as displayed, which in the tree need not be the first in the
    // document: "b", "a/x" under a merged order aside, rows of one folder stand together.
    if (m_filter.query.isEmpty())
        return listedPaths().constFirst();
    int best = m_listed.first();
    for (int file : std::as_const(m_listed)) {
        const int score = m_matches[size_t(file)]->score;
        const int bestScore = m_matches[size_t(best)]->score;
        // Uses the same ranking as the flat list, so the answer is the same in the tree. Strict
        // comparisons leave a full tie with the earlier file.
        if (score > bestScore
            || (score == bestScore && m_readable.at(file).size() < m_readable.at(best).size()))
            best = file;
    }
    return m_files.at(best).path;
}

QStringList FileNavigatorModel::listedPaths() const
{
    QStringList paths;
    std::vector<int> pending{0};
    while (!pending.empty()) {
        const Node &node = m_nodes[size_t(pending.back())];
        pending.pop_back();
        if (node.file >= 0)
            paths.append(node.path);
        // Children are pushed last to first so that the first is popped next, which gives the
        // files from top to bottom. "a/x", "b", "a/y" come out as "a/x", "a/y", "b" in the tree.
        for (auto child = node.children.crbegin(); child != node.children.crend(); ++child)
            pending.push_back(*child);
    }
    return paths;
}

std::optional<int> FileNavigatorModel::fileAt(const QModelIndex &index) const
{
    const int node = nodeOf(index);
    if (node <= 0 || m_nodes[size_t(node)].file < 0)
        return std::nullopt;
    return m_nodes[size_t(node)].file;
}

QModelIndex FileNavigatorModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    const Node &node = m_nodes[size_t(nodeOf(parent))];
    if (row >= node.children.size())
        return {};
    return createIndex(row, 0, quintptr(node.children.at(row)));
}

QModelIndex FileNavigatorModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    return indexOfNode(m_nodes[size_t(nodeOf(child))].parent);
}

int FileNavigatorModel::rowCount(const QModelIndex &parent) const
{
    // By Qt's convention only column 0 has children.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(m_nodes[size_t(nodeOf(parent))].children.size());
}

int FileNavigatorModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant FileNavigatorModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const Node &node = m_nodes[size_t(nodeOf(index))];
    // Folder rows answer only the roles below; file-only roles such as the mark give an invalid
    // value.
    if (node.file < 0) {
        switch (role) {
        case Qt::DisplayRole:
            return node.text;
        case Qt::ToolTipRole:
        case PathRole:
            return node.path;
        case Qt::AccessibleTextRole:
            return QStringLiteral("%1, folder, %2 of %3 reviewed")
                .arg(node.text)
                .arg(node.reviewedCount)
                .arg(node.fileCount);
        case IsFolderRole:
            return true;
        case MatchPositionsRole:
            return QVariant::fromValue(node.positions);
        case FileCountRole:
            return node.fileCount;
        case ReviewedCountRole:
            return node.reviewedCount;
        default:
            return {};
        }
    }
    const File &file = m_files.at(node.file);
    switch (role) {
    case Qt::DisplayRole:
        return node.text;
    case Qt::ToolTipRole: {
        // The tooltip gives full paths, since a tree row shows only the last part.
        QStringList lines{file.oldPath ? shownName(*file.oldPath) + renameArrow + m_readable.at(node.file)
                                       : m_readable.at(node.file)};
        if (file.skimLabel)
            lines.append(*file.skimLabel);
        if (!file.changeMarks.isEmpty())
            lines.append(file.changeMarks.join(QStringLiteral(" · ")));
        if (file.isChangedSinceReviewed)
            lines.append(QStringLiteral("Changed since reviewed"));
        if (file.commentCount > 0)
            lines.append(file.commentCount == 1 ? QStringLiteral("1 comment")
                                                : QStringLiteral("%1 comments").arg(file.commentCount));
        return lines.join(u'\n');
    }
    case Qt::AccessibleTextRole:
        return accessibleText(file);
    case Qt::CheckStateRole:
        return file.isReviewed ? Qt::Checked : Qt::Unchecked;
    case PathRole:
        return file.path;
    case IsFolderRole:
        return false;
    case MarkRole:
        return int(markOf(file));
    case OldPathRole:
        return file.oldPath ? QVariant(*file.oldPath) : QVariant();
    case AdditionsRole:
        return file.additions;
    case DeletionsRole:
        return file.deletions;
    case ReviewedRole:
        return file.isReviewed;
    case CommentCountRole:
        return file.commentCount;
    case ChangedSinceReviewedRole:
        return file.isChangedSinceReviewed;
    case DeferredRole:
        return file.isDeferred;
    case ChangeMarksRole:
        return file.changeMarks;
    case MatchPositionsRole:
        return QVariant::fromValue(node.positions);
    case FileCountRole:
        return 1;
    case ReviewedCountRole:
        return file.isReviewed ? 1 : 0;
    default:
        return {};
    }
}

bool FileNavigatorModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const std::optional<int> file = fileAt(index);
    if (!file || role != Qt::CheckStateRole)
        return false;
    // Any state other than fully checked counts as cleared.
    const bool ticked = value.toInt() == Qt::Checked;
    // The tick shows the review's state once its owner has changed it, not before.
    // A copy: the owner's change gives the model new files while the path is still in use.
    if (ticked != m_files.at(*file).isReviewed) {
        const QString path = m_files.at(*file).path;
        emit reviewedToggleRequested(path);
    }
    // True means the request was accepted, even if the box already had that state. The row itself
    // changes later, when setFiles brings the new state and emits dataChanged.
    return true;
}

Qt::ItemFlags FileNavigatorModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only file rows get a box, in line with setData, which refuses folders.
    if (fileAt(index))
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}
