/*
 * Translates between three ways of naming a place: rows of the shown document, line numbers of a
 * file's new version, and the text a comment quotes. Selections go from rows to lines and quoted
 * text, which become a draft; stored comments go from lines back to rows for markers, focus and
 * scrolling. After a refresh a draft is carried over by its rows and checked against its quote.
 * Rows and lines both count from 1, so lists are read at one less. The functions keep no state and
 * return nothing when a place has no counterpart.
 */
#include "review/comments/documentcomments.h"

#include "foundation/lineends.h"
#include "foundation/paths.h"
#include "navigation/filesystem.h"
#include "review/documentrows.h"
#include "review/readingplace.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <limits>

namespace DocumentComments {

namespace {

// The pointer leads into the document and is valid only as long as its section list is.
const SideBySideDocument::Section *sectionNamed(const SideBySideDocument &document, const QString &path)
{
    for (const SideBySideDocument::Section &section : document.sections) {
        if (section.file.path == path)
            return &section;
    }
    return nullptr;
}

// Null when no entry has the path; callers then work from the shown rows. The pointer leads into
// the given list.
const ChangeSetDocument::Entry *entryFor(const QList<ChangeSetDocument::Entry> &entries, const QString &path)
{
    const auto found =
        std::find_if(entries.cbegin(), entries.cend(),
                     [&](const ChangeSetDocument::Entry &entry) { return entry.file.path == path; });
    return found == entries.cend() ? nullptr : &*found;
}

// Lines beyond the range of an int cannot be shown; clamping keeps them out of every section.
int shownLine(qint64 line)
{
    return int(std::clamp<qint64>(line, 0, std::numeric_limits<int>::max()));
}

// The rows, or when none of them holds text (the code view anchors nothing to such rows), the
// nearest row above them that does, else below.
std::optional<RowRange> rowsWithText(const SideBySideDocument &document, RowRange rows)
{
    const int count = int(document.column(Side::right).fileLines.size());
    // A lone CR is what remains of a blank line that ends in CR LF, so it counts as empty.
    const auto hasText = [&](int row) {
        const QList<QStringView> text = DocumentRows::texts(document.column(Side::right).text, row, row);
        return !text.isEmpty() && !text.first().isEmpty() && text.first() != u"\r";
    };
    // One row with text is enough to keep the whole range: rows 5 to 7 stay 5 to 7 if only row 6
    // has text.
    for (int row = std::max(rows.first, 1); row <= std::min(rows.last, count); ++row) {
        if (hasText(row))
            return rows;
    }
    // The start is held to the document's last row, since the rows may lie beyond it: rows 40 to
    // 42 in a document of 30 rows start the search at row 30.
    for (int row = std::min(rows.first, count + 1) - 1; row >= 1; --row) {
        if (hasText(row))
            return RowRange{row, row};
    }
    for (int row = rows.last + 1; row <= count; ++row) {
        if (hasText(row))
            return RowRange{row, row};
    }
    return std::nullopt;
}

// The text's lines without their line ends (LF or CR LF).
QList<QStringView> lineTexts(QStringView text)
{
    // The results are views into the given text, which must outlive them.
    QList<QStringView> lines;
    for (const LineEnds::Row &row : LineEnds::rows(text))
        lines.append(text.mid(row.start, row.length));
    return lines;
}

} // namespace

QString selectNewVersionLinesStatus()
{
    return QStringLiteral("Select lines from the new version to comment.");
}

std::optional<CodeSelectionContext> mapRightSelection(const SideBySideDocument *document,
                                                      const std::optional<CodeSelectionContext> &raw,
                                                      const QList<ChangeSetDocument::Entry> &entries)
{
    if (!raw)
        return std::nullopt;
    // With no document the selection does not hold document rows, so there is nothing to map.
    if (!document)
        return raw;
    // The section of the first row decides the file. A selection running on into the next file is
    // cut at this section's end, since a comment belongs to one file.
    const std::optional<SideBySideDocument::Section> section = document->section(raw->startLine);
    if (!section)
        return raw;
    const int first = std::max(raw->startLine, section->headerLine);
    const int last = std::min({section->endLine, std::max(raw->startLine, raw->endLine),
                               int(document->column(Side::right).fileLines.size())});
    std::optional<int> smallest;
    std::optional<int> largest;
    for (int row = std::max(first, 1); row <= last; ++row) {
        const std::optional<int> line = document->column(Side::right).fileLines.at(row - 1);
        if (!line)
            continue;
        smallest = std::min(smallest.value_or(*line), *line);
        largest = std::max(largest.value_or(*line), *line);
    }
    // Nothing in the selection belongs to the new version, as when only deleted lines were
    // selected; callers get no selection rather than a guess.
    if (!smallest)
        return std::nullopt;
    // The quote covers the whole line range found, not the selected rows, so deleted lines between
    // them are left out of it.
    return CodeSelectionContext{
        section->file.url, CodeContentKind::diff, *smallest, *largest,
        newVersionLines(*document, *section, entryFor(entries, section->file.path), *smallest, *largest)};
}

QString newVersionLines(const SideBySideDocument &document, const SideBySideDocument::Section &section,
                        const ChangeSetDocument::Entry *entry, int firstLine, int lastLine)
{
    QStringList lines;
    // The entry's full text is preferred, because the quote then does not depend on which rows are
    // shown.
    if (entry && entry->newText) {
        const QList<QStringView> fileLines = lineTexts(*entry->newText);
        for (int line = std::max(firstLine, 1); line <= lastLine && line <= fileLines.size(); ++line)
            lines.append(fileLines.at(line - 1).toString());
        return lines.join(QLatin1Char('\n'));
    }
    // The rows of the unified layout show deleted lines among the new ones, and those of the split
    // layout fillers across from them: only rows with a new-version line are quoted.
    const int firstRow = std::max(section.headerLine, 1);
    const int lastRow = std::min(section.endLine, int(document.column(Side::right).fileLines.size()));
    // The list begins at firstRow, so the loop below subtracts it to find a row's text.
    const QList<QStringView> texts =
        DocumentRows::texts(document.column(Side::right).text, firstRow, lastRow);
    for (int row = firstRow; row <= lastRow; ++row) {
        const std::optional<int> line = document.column(Side::right).fileLines.at(row - 1);
        if (!line || *line < firstLine || *line > lastLine)
            continue;
        QStringView text = texts.at(row - firstRow);
        if (text.endsWith(u'\r')) // the rest of a CR LF line end: rows are cut at the LF
            text.chop(1);
        lines.append(text.toString());
    }
    return lines.join(QLatin1Char('\n'));
}

std::optional<CommentDraft> draftForSelection(const QString &rootUrl,
                                              const std::optional<CodeSelectionContext> &selection)
{
    if (!selection || !selection->fileURL)
        return std::nullopt;
    // Any content other than a diff makes a source draft, which the row lookups below ignore.
    const ReviewComment::Origin origin = selection->contentKind == CodeContentKind::diff
                                             ? ReviewComment::Origin::diff
                                             : ReviewComment::Origin::source;
    return CommentDraft{FileSystem::displayPath(rootUrl, *selection->fileURL), origin, selection->startLine,
                        std::max(selection->startLine, selection->endLine), selection->text};
}

std::optional<CommentsLocation> commentsLocation(const QString &rootUrl,
                                                 const AppState::ChangeTreeState &changeTree)
{
    // A tree still loading, or loaded without a context, gives no location. The functions built on
    // this one then return nothing, so callers can wait instead of using a wrong branch.
    switch (changeTree.kind) {
    case AppState::ChangeTreeState::Kind::notRepository:
        return CommentsLocation{rootUrl, std::nullopt};
    case AppState::ChangeTreeState::Kind::loaded:
        if (changeTree.context)
            return CommentsLocation{rootUrl, changeTree.context->branchName};
        break;
    case AppState::ChangeTreeState::Kind::loading:
        break;
    }
    return std::nullopt;
}

std::optional<QString> commentsBranchKey(const AppState::ChangeTreeState &changeTree)
{
    const std::optional<CommentsLocation> location = commentsLocation(QString(), changeTree);
    return location ? std::optional<QString>(location->branchKey()) : std::nullopt;
}

std::optional<QString> commentsPersistenceID(const QString &rootUrl,
                                             const AppState::ChangeTreeState &changeTree)
{
    const std::optional<CommentsLocation> location = commentsLocation(rootUrl, changeTree);
    return location ? std::optional<QString>(location->key()) : std::nullopt;
}

std::optional<ReviewCommentStore> commentStore(const QString &rootUrl,
                                               const AppState::ChangeTreeState &changeTree,
                                               const std::optional<QString> &storageRoot)
{
    const std::optional<CommentsLocation> location = commentsLocation(rootUrl, changeTree);
    return location ? std::optional<ReviewCommentStore>(location->store(storageRoot)) : std::nullopt;
}

CommentPlacement::Place currentPlace(const ReviewComment &comment, const Placements &placements)
{
    const auto placed = placements.constFind(comment.id);
    // A placement counts only if it names a file and a line from 1 up; otherwise the place stored
    // in the comment is used.
    if (placed != placements.cend() && !placed->current.filePath.isEmpty()
        && placed->current.lines.first >= 1)
        return placed->current;
    const int start = shownLine(comment.startLine);
    return {comment.filePath, {start, shownLine(std::max(comment.startLine, comment.endLine))}};
}

std::optional<RowRange> commentRows(const SideBySideDocument &document, const ReviewComment &comment,
                                    const Placements &placements)
{
    // Source comments have line numbers too, but those must not mark rows of the review document.
    if (comment.origin != ReviewComment::Origin::diff)
        return std::nullopt;
    const CommentPlacement::Place place = currentPlace(comment, placements);
    return document.rowRange({place.lines.first, std::max(place.lines.first, place.lines.last)},
                             place.filePath);
}

QList<RowRange> rightCommentRanges(const SideBySideDocument &document, const QList<ReviewComment> &comments,
                                   const Placements &placements)
{
    QList<RowRange> ranges;
    for (const ReviewComment &comment : comments) {
        // Comments without rows are left out, so positions in the result do not match positions in
        // the comment list.
        if (const std::optional<RowRange> rows = commentRows(document, comment, placements))
            ranges.append(*rows);
    }
    return ranges;
}

std::optional<QUuid> commentAtDocumentRows(const SideBySideDocument &document,
                                           const QList<ReviewComment> &comments, RowRange rows,
                                           const Placements &placements)
{
    for (const ReviewComment &comment : comments) {
        // The rows must be equal, not merely overlap, and a comment without rows never matches. If
        // several comments share the rows, the first in the list is taken.
        if (commentRows(document, comment, placements) == rows)
            return comment.id;
    }
    return std::nullopt;
}

int commentScrollRow(const SideBySideDocument &document, const ReviewComment &comment, RowRange rows,
                     const Placements &placements)
{
    const SideBySideDocument::Section *section =
        sectionNamed(document, currentPlace(comment, placements).filePath);
    const int floor = section ? section->headerLine : 1;
    // Leaves three rows of context above, but does not go above the file's header: with the header
    // at row 20, a comment at row 40 scrolls to 37 and one at row 21 to 20.
    return std::max(rows.first - 3, floor);
}

QString rowsText(const SideBySideDocument &document, RowRange rows)
{
    // Quotes the right column row by row as shown, without the filtering by line number that
    // newVersionLines does.
    QStringList lines;
    for (const QStringView row :
         DocumentRows::texts(document.column(Side::right).text, rows.first, rows.last))
        lines.append(row.toString());
    return lines.join(QLatin1Char('\n'));
}

QSet<QUuid> commentsWithChangedLines(const QList<ChangeSetDocument::Entry> &entries,
                                     const QList<ReviewComment> &comments)
{
    QHash<QString, const ChangeSetDocument::Entry *> entryByPath;
    for (const ChangeSetDocument::Entry &entry : entries)
        entryByPath.insert(entry.file.path, &entry);
    // Each file is split once, however many comments it has. The views lead into the entries'
    // texts, which stay alive during the call.
    QHash<QString, QList<QStringView>> linesByPath;
    QSet<QUuid> changed;
    for (const ReviewComment &comment : comments) {
        const ChangeSetDocument::Entry *entry = entryByPath.value(comment.filePath);
        // A comment whose file is not among the entries, or has no new text, cannot be compared
        // and is not reported as changed.
        if (!entry || !entry->newText || comment.startLine < 1)
            continue;
        auto lines = linesByPath.find(comment.filePath);
        if (lines == linesByPath.end())
            lines = linesByPath.insert(comment.filePath, lineTexts(*entry->newText));
        const qint64 last = std::max(comment.startLine, comment.endLine);
        // The file has become too short for the comment's range, which counts as changed; the
        // check also keeps the line lookup below in bounds.
        if (last > lines->size()) {
            changed.insert(comment.id);
            continue;
        }
        // Line ends aside: a file with CR LF line ends reads the same as the quote of its lines.
        const QList<QStringView> written = lineTexts(comment.codeText);
        // The current lines must appear in the quote in order, but the quote may hold extra lines.
        // With the quote a, x, b, current lines a, b pass because x is skipped; b, a fail because
        // nothing is left after b.
        qsizetype next = 0;
        for (qint64 line = comment.startLine; line <= last; ++line) {
            const QStringView now = lines->at(line - 1);
            while (next < written.size() && written.at(next) != now)
                ++next;
            if (next == written.size()) {
                changed.insert(comment.id);
                break;
            }
            // A quoted line is used up once matched, so a line that now occurs twice must be
            // quoted twice.
            ++next;
        }
    }
    return changed;
}

// Tries the places in order of trust: where the draft's rows went, if the text there is still the
// quote; then its old line numbers; last, a single row near where the reader was.
DraftPlace draftAfterRefresh(const SideBySideDocument &from, const SideBySideDocument &to,
                             const QList<ChangeSetDocument::Entry> &entries, const CommentDraft &draft,
                             const std::optional<RowRange> &anchorRows)
{
    DraftPlace place{draft, std::nullopt, false};
    const int start = shownLine(draft.startLine);
    const int end = shownLine(std::max(draft.startLine, draft.endLine));
    // The rows it was really anchored to come first; its line numbers are looked up only when
    // there are none.
    const std::optional<RowRange> before =
        anchorRows ? anchorRows : from.rowRange({start, end}, draft.filePath);
    const std::optional<RowRange> mapped = before ? ReadingPlace::mapRows(from, to, *before) : std::nullopt;
    if (mapped) {
        // The two line fields carry rows here, as in a raw selection; the mapping turns them into
        // new-version lines and their current text.
        const std::optional<CodeSelectionContext> moved = mapRightSelection(
            &to,
            CodeSelectionContext{
                .contentKind = CodeContentKind::diff, .startLine = mapped->first, .endLine = mapped->last},
            entries);
        const std::optional<SideBySideDocument::Section> section = to.section(mapped->first);
        if (moved && section && section->file.path == draft.filePath && moved->text == draft.codeText) {
            place.draft.startLine = moved->startLine;
            place.draft.endLine = moved->endLine;
            place.rows = mapped;
            return place;
        }
    }
    // Its own lines may read as before without being where its rows went: no longer changed, say,
    // and so no longer shown.
    const std::optional<RowRange> own = to.rowRange({start, end}, draft.filePath);
    const std::optional<SideBySideDocument::Section> section = to.sectionForPath(draft.filePath);
    // A file no longer in the document counts as changed, since its lines cannot be compared with
    // the quote.
    place.linesChanged =
        !section
        || newVersionLines(to, *section, entryFor(entries, draft.filePath), start, end) != draft.codeText;
    // A changed draft prefers the place its rows went to, while one that still reads the same
    // prefers its own line numbers; each falls back to the other.
    place.rows = place.linesChanged ? (mapped ? mapped : own) : (own ? own : mapped);
    // Where a row's line is gone the reading place takes the next line still there: the rows of a
    // changed draft grow by it, and are kept to as many as before.
    if (place.linesChanged && place.rows == mapped && mapped && before)
        place.rows->last = std::min(mapped->last, mapped->first + (before->count() - 1));
    // Reached when neither way gave rows, for example when the file is gone: the draft is then
    // shown at one row, found from its former first row.
    if (!place.rows && before) {
        if (const std::optional<ReadingPlace> reading = ReadingPlace::capture(from, before->first)) {
            if (const std::optional<int> row = reading->row(to))
                place.rows = RowRange{*row, *row};
        }
    }
    // Where its lines were there may be a blank row now; the composer needs a row with text.
    if (place.rows)
        place.rows = rowsWithText(to, *place.rows);
    // The rows can still be absent, and the caller then has nothing to anchor the composer to; the
    // draft itself is returned in either case.
    return place;
}

QString draftLinesChangedNotice()
{
    return QStringLiteral("The lines you are commenting on changed.");
}

} // namespace DocumentComments
