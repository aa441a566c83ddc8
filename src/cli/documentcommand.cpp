// cendry-cli document: the review document of a folder's change set, as text or as one JSON object.
#include "clicommon.h"

#include "documents/documententries.h"
#include "documents/sidebysidedocument.h"
#include "git/gitchangeset.h"

namespace Cli {

namespace {

// Prints the review document of a change set, either as aligned text for a terminal or as one JSON
// object. runDocument parses the options, loads the change set and builds a single
// SideBySideDocument, which then goes to writeDocumentJson or to documentText. Both walk the same
// rows, but the JSON is streamed with views into the column texts, while the text form splits the
// columns into strings because it must measure them before it can align them. Row numbers inside
// the document count from 1 and loop indexes from 0, so the code converts between them wherever
// the two meet.
QString documentUsage()
{
    return QStringLiteral(
               "usage: %1 document [--commit REV | --since REV | --base REV] [--layout split|unified] "
               "[--collapse PATH]... [--ignore-whitespace] [--json] [FOLDER]")
        .arg(programName());
}

// A missing number is written as null and not left out, because the key before it has been written
// already.
void writeOptionalInt(JsonStreamWriter &json, const std::optional<int> &value)
{
    if (value)
        json.number(*value);
    else
        json.null();
}

// [[start, end], …]: the changed words of a row, as UTF-16 offsets in its text.
void writeChanges(JsonStreamWriter &json, const QList<SideBySideDocument::ChangeRange> &ranges)
{
    json.beginArray();
    for (const SideBySideDocument::ChangeRange &range : ranges) {
        json.beginArray();
        json.number(range.start);
        json.number(range.end);
        json.endArray();
    }
    json.endArray();
}

// An empty text still means one row; a document without rows has no lines at all.
QStringList rowTexts(const QString &text, int rowCount)
{
    // Splitting an empty string gives a list with one empty string, so the row count is needed to
    // tell an empty row from no rows.
    return rowCount == 0 ? QStringList() : text.split(QLatin1Char('\n'));
}

// A column's rows one after the other, as views of its text: a review's rows are millions of
// strings that need not be made. Past the last line, every row is empty.
class RowTexts {
public:
    // Keeps a view and no copy, so the string passed in must outlive this object and stay
    // unchanged.
    explicit RowTexts(const QString &text)
        : m_text(text)
    {
    }

    // Each call moves on by one row, so it must be called exactly once per row and in order. For
    // "a\n\nb" the calls give a, an empty row and b, with the start going from 0 to 2, 3 and 5;
    // from then on every call gives an empty view.
    QStringView next()
    {
        // A start equal to the size is still a row: it is the empty one after a final line end.
        // Only a start beyond the size means the text is used up.
        if (m_start > m_text.size())
            return {};
        const qsizetype end = m_text.indexOf(QLatin1Char('\n'), m_start);
        const qsizetype lineEnd = end < 0 ? m_text.size() : end;
        const QStringView line = m_text.sliced(m_start, lineEnd - m_start);
        m_start = lineEnd + 1;
        return line;
    }

private:
    QStringView m_text;
    qsizetype m_start = 0;
};

// The document in the form QJsonDocument gave it, keys sorted, written as it goes.
void writeDocumentJson(const SideBySideDocument &document)
{
    // Nothing sorts the keys on the way out, so the order of the calls below is the order in the
    // output. A new key has to be put in its alphabetical place by hand.
    JsonStreamWriter json(standardOutput());
    json.beginObject();
    json.key("changeJumpTargets");
    json.beginArray();
    for (int row : document.changeJumpTargets())
        json.number(row);
    json.endArray();
    json.key("highlightSpans");
    json.beginArray();
    for (const SideBySideDocument::HighlightSpan &span : document.highlightSpans()) {
        json.beginObject();
        json.key("endLine");
        json.number(span.endLine);
        json.key("language");
        json.string(span.language);
        json.key("startLine");
        json.number(span.startLine);
        json.endObject();
    }
    json.endArray();
    json.key("layout");
    json.string(rawValue(document.layout));

    json.key("rows");
    json.beginArray();
    const SideBySideDocument::Column &left = document.column(Side::left);
    const SideBySideDocument::Column &right = document.column(Side::right);
    // These view the text inside the document's columns, which live as long as the document does.
    RowTexts leftTexts(left.text);
    RowTexts rightTexts(right.text);
    static const QList<SideBySideDocument::ChangeRange> none;
    // One cursor moves through the changed rows alongside the loop, which avoids a search for each
    // row. It relies on the changed rows being sorted by row.
    auto changes = document.changedRows.cbegin();
    for (int index = 0; index < document.rowCount(); ++index) {
        // Changed rows are numbered from 1. With changes in rows 3 and 7, the cursor matches at
        // index 2, moves to row 7 at index 3 and matches again at index 6; the rows between get
        // empty change lists.
        while (changes != document.changedRows.cend() && changes->row < index + 1)
            ++changes;
        const SideBySideDocument::RowChanges *rowChanges =
            changes != document.changedRows.cend() && changes->row == index + 1 ? &*changes : nullptr;
        json.beginObject();
        json.key("left");
        json.string(leftTexts.next());
        json.key("leftChanges");
        writeChanges(json, rowChanges ? rowChanges->column(Side::left) : none);
        json.key("leftKind");
        json.string(SideBySideDocument::kindName(left.kinds.at(index)));
        json.key("leftLine");
        writeOptionalInt(json, left.fileLines.at(index));
        json.key("right");
        json.string(rightTexts.next());
        json.key("rightChanges");
        writeChanges(json, rowChanges ? rowChanges->column(Side::right) : none);
        json.key("rightKind");
        json.string(SideBySideDocument::kindName(right.kinds.at(index)));
        json.key("rightLine");
        writeOptionalInt(json, right.fileLines.at(index));
        json.endObject();
    }
    json.endArray();

    json.key("sections");
    json.beginArray();
    for (const SideBySideDocument::Section &section : document.sections) {
        json.beginObject();
        json.key("additions");
        json.number(section.additions);
        json.key("deletions");
        json.number(section.deletions);
        json.key("endLine");
        json.number(section.endLine);
        json.key("headerLine");
        json.number(section.headerLine);
        json.key("hiddenLineCount");
        json.number(section.hiddenLineCount);
        json.key("isCollapsed");
        json.boolean(section.isCollapsed);
        json.key("isPlaceholder");
        json.boolean(section.isPlaceholder);
        json.key("language");
        // A section may have no known language, so the value is optional, unlike that of a
        // highlight span.
        writeOptionalString(json, section.language);
        // Takes the key along with the value, so no separate key call comes before it.
        writeName(json, QLatin1String("path"), section.file.path);
        json.endObject();
    }
    json.endArray();
    json.endObject();
}

// The header rows are empty in the document because the application draws its header bars over
// them; a terminal has no such bars, so the first header row names the file instead.
QString headerText(const SideBySideDocument::Section &section)
{
    // The count is passed on only for a collapsed section; an expanded one hides nothing that its
    // header should mention.
    const std::optional<qsizetype> hiddenLineCount =
        section.isCollapsed ? std::optional<qsizetype>(section.hiddenLineCount) : std::nullopt;
    // A copy, so that the names can be quoted for display while the document keeps the real paths.
    GitChangedFile shown = section.file;
    shown.path = quotedName(shown.path);
    if (shown.oldPath)
        shown.oldPath = quotedName(*shown.oldPath);
    return ChangeSetDocument::headerText(shown, hiddenLineCount);
}

// Builds the whole text before anything is printed, since the width of the left column depends on
// all rows.
QString documentText(const SideBySideDocument &document)
{
    const QStringList left = rowTexts(document.column(Side::left).text, document.rowCount());
    const QStringList right = rowTexts(document.column(Side::right).text, document.rowCount());
    QStringList headers(document.rowCount());
    for (const SideBySideDocument::Section &section : document.sections) {
        // Header lines count from 1, hence the subtraction. The range check keeps a section
        // without a row in this document from writing outside the list.
        if (section.headerLine >= 1 && section.headerLine <= document.rowCount())
            headers[section.headerLine - 1] = headerText(section);
    }

    // Very long old lines would push every other row far to the right, so the padding is capped.
    constexpr qsizetype maxLeftWidth = 80;
    qsizetype leftWidth = 0;
    // The cap limits the padding, not the text. With old lines of 12 and 200 characters the width
    // is 80: the short one is padded to 80, and the long one is printed whole, with its separator
    // further right.
    for (const QString &text : left)
        leftWidth = std::max(leftWidth, std::min(text.size(), maxLeftWidth));

    QStringList lines;
    lines.reserve(document.rowCount());
    for (int index = 0; index < document.rowCount(); ++index) {
        // The kind in the right column decides for the whole row, in both layouts.
        const SideBySideDocument::RowKind kind = document.column(Side::right).kinds.at(index);
        if (kind == SideBySideDocument::RowKind::fileHeader || kind == SideBySideDocument::RowKind::blank) {
            // Only the first header row of a section was given a text above, so further header
            // rows and blank rows come out as empty lines.
            lines.append(headers.at(index));
        } else if (document.layout == DiffLayoutMode::unified) {
            // In the unified layout the left column is not printed at all.
            lines.append(right.value(index));
        } else {
            // The space after the separator is added only when text follows it, so rows without a
            // new line do not end in a stray space.
            const QString &rightText = right.value(index);
            lines.append(left.value(index).leftJustified(leftWidth) + QStringLiteral(" │")
                         + (rightText.isEmpty() ? QString() : QStringLiteral(" ") + rightText));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

int runDocument(const QStringList &arguments)
{
    ScopeOption scope;
    bool json = false;
    DiffLayoutMode layout = DiffLayoutMode::unified;
    QSet<QString> collapsedPaths;
    bool ignoresWhitespace = false;
    std::optional<QString> folderArgument;
    bool optionsEnded = false;
    for (int index = 0; index < arguments.size(); ++index) {
        const QString &argument = arguments.at(index);
        // Once options have ended, each argument goes straight to the folder check, so a folder
        // whose name begins with a dash can be given.
        if (!optionsEnded) {
            bool consumed = false;
            if (!takeScopeOption(arguments, index, scope, consumed, documentUsage()))
                return 2;
            // The scope options are tried first; one that was taken must not be looked at again as
            // a flag or folder.
            if (consumed)
                continue;
            if (argument == QLatin1String("--json")) {
                json = true;
                continue;
            }
            if (argument == QLatin1String("--layout")) {
                if (index + 1 >= arguments.size())
                    return usageError(QStringLiteral("--layout needs split or unified"), documentUsage());
                // Steps onto the value, so that the loop does not read it as an argument of its
                // own.
                const QString value = arguments.at(++index);
                const std::optional<DiffLayoutMode> mode = diffLayoutModeFromRawValue(value);
                if (!mode)
                    return usageError(QStringLiteral("unknown layout: %1").arg(value), documentUsage());
                layout = *mode;
                continue;
            }
            if (argument == QLatin1String("--collapse")) {
                if (index + 1 >= arguments.size())
                    return usageError(QStringLiteral("--collapse needs a path"), documentUsage());
                // May be given several times; the set makes a repeated path harmless.
                collapsedPaths.insert(arguments.at(++index));
                continue;
            }
            if (argument == QLatin1String("--ignore-whitespace")) {
                ignoresWhitespace = true;
                continue;
            }
        }
        if (!takeFolderArgument(argument, optionsEnded, folderArgument, documentUsage()))
            return 2;
    }

    int exitCode = 0;
    std::optional<GitChangeContext> context = loadChangeSet(folderArgument, scope.scope, exitCode);
    // Without a context the exit code comes from loadChangeSet, which fills it in.
    if (!context)
        return exitCode;
    // Must be set before the entries are loaded, because the loading reads it from the context.
    context->ignoresWhitespace = ignoresWhitespace;
    const QList<ChangeSetDocument::Entry> entries = GitChangeSet::loadDocumentEntries(*context);
    const SideBySideDocument document = SideBySideDocument::build(entries, collapsedPaths, layout);
    // The JSON stands alone, without the comparison line, so that the output stays one object. In
    // text form that line comes first, and it is all that is printed when the document has no
    // rows.
    if (json)
        writeDocumentJson(document);
    else if (document.rowCount() > 0)
        printOut(GitChangeSet::comparisonText(*context) + QLatin1Char('\n') + documentText(document));
    else
        printOut(GitChangeSet::comparisonText(*context));
    return 0;
}

} // namespace Cli
