/*
 * Lays out the files of a review as one string and records which lines each file took, so that a
 * line number leads back to its file. build() writes a header, the body unless it is collapsed,
 * and a blank separator for each entry, and counts lines as it goes to fill in the sections. The
 * section() lookups search those recorded ranges, so the text and the sections must come from the
 * same build.
 */
#include "changesetdocument.h"

#include "sectionlookup.h"

namespace {

// An ordinary modification gets no suffix, so its header shows the path alone. Leaving out a
// default case lets compilers that check enum switches point here when a kind is added.
std::optional<QString> statusSuffix(const GitChangedFile &file)
{
    using Kind = GitFileStatus::Kind;
    switch (file.status.kind) {
    case Kind::added:
        return QStringLiteral("added");
    case Kind::deleted:
        return QStringLiteral("deleted");
    case Kind::renamed:
        return file.oldPath ? QStringLiteral("renamed from %1").arg(*file.oldPath)
                            : QStringLiteral("renamed");
    case Kind::copied:
        return file.oldPath ? QStringLiteral("copied from %1").arg(*file.oldPath) : QStringLiteral("copied");
    case Kind::untracked:
        return QStringLiteral("new");
    case Kind::conflicted:
        return QStringLiteral("conflicted");
    case Kind::modified:
    case Kind::typeChanged:
    case Kind::unknown:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

ChangeSetDocument ChangeSetDocument::build(const QList<Entry> &entries, const QSet<QString> &collapsedPaths)
{
    ChangeSetDocument document;
    document.sections.reserve(entries.size());
    // Only an estimate to spare reallocations; a longer text still fits, as the string grows.
    qsizetype capacity = 0;
    for (const Entry &entry : entries)
        capacity += entry.body.size() + entry.file.path.size() + 64;
    document.text.reserve(capacity);

    // The text is written line by line, each line after the first preceded by its newline.
    int lineCount = 0;
    const auto appendLine = [&](QStringView line) {
        if (lineCount > 0)
            document.text.append(u'\n');
        document.text.append(line);
        ++lineCount;
    };

    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry &entry = entries.at(i);
        const int linesBefore = lineCount;
        const bool collapsed = collapsedPaths.contains(entry.file.path);

        QStringView body = entry.body;
        // The final newline ends the last line and does not start another, so "a\nb\n" is two
        // lines. Just one is removed: further blank lines at the end belong to the body.
        if (body.endsWith(u'\n'))
            body.chop(1);

        Section section;
        section.file = entry.file;
        section.headerLine = linesBefore + 1;
        section.isPlaceholder = entry.isPlaceholder;
        section.isCollapsed = collapsed;
        if (collapsed) {
            // "a\nb" counts as 2. An empty body counts as 1, matching the single empty line that
            // the expanded form writes for it.
            const qsizetype count = body.count(u'\n') + 1;
            appendLine(headerText(entry.file, count));
            // With no body lines in the text, the body start falls on the header line itself.
            section.bodyStartLine = linesBefore + 1;
        } else {
            appendLine(headerText(entry.file, std::nullopt));
            qsizetype start = 0;
            while (true) {
                const qsizetype newline = body.indexOf(u'\n', start);
                // Without a further newline the length is -1, which takes the rest of the body;
                // the loop then ends.
                appendLine(body.mid(start, newline < 0 ? -1 : newline - start));
                if (newline < 0)
                    break;
                start = newline + 1;
            }
            section.bodyStartLine = linesBefore + 2;
        }
        if (i + 1 < entries.size())
            appendLine(QStringView());
        // The separator counts towards the section before it. Two expanded files with bodies of
        // two lines give header 1, body 2, end 4, then header 5, body 6, end 7, as the last file
        // has no separator.
        section.endLine = lineCount;
        document.sections.append(section);
    }
    return document;
}

bool ChangeSetDocument::isBinaryPatch(const Entry &entry)
{
    // A placeholder's body is a message and not a patch, so its wording must not be searched.
    if (entry.isPlaceholder)
        return false;
    const QString &body = entry.body;
    return body.startsWith(QLatin1String("Binary files ")) || body.contains(QLatin1String("\nBinary files "))
           || body.contains(QLatin1String("GIT binary patch"));
}

bool ChangeSetDocument::isHeaderLine(QStringView line)
{
    return line.startsWith(expandedHeaderPrefix) || line.startsWith(collapsedHeaderPrefix);
}

QString ChangeSetDocument::headerTitle(const GitChangedFile &file)
{
    const std::optional<QString> suffix = statusSuffix(file);
    return suffix ? file.path + headerSeparator + *suffix : file.path;
}

// A present count selects the collapsed form, even when it is 0. For an added a.cpp with 12 lines
// the text after the prefix is "a.cpp  ·  added  ·  12 hidden lines"; a count of 1 drops the final
// "s".
QString ChangeSetDocument::headerText(const GitChangedFile &file, std::optional<qsizetype> hiddenLineCount)
{
    if (!hiddenLineCount)
        return expandedHeaderPrefix + headerTitle(file);
    return collapsedHeaderPrefix + headerTitle(file) + headerSeparator + QString::number(*hiddenLineCount)
           + QStringLiteral(" hidden line") + (*hiddenLineCount == 1 ? QString() : QStringLiteral("s"));
}

// Both lookups return a copy, so changing the result does not alter the document.
std::optional<ChangeSetDocument::Section> ChangeSetDocument::section(int containingLine) const
{
    return SectionLookup::containing(sections, containingLine);
}

std::optional<ChangeSetDocument::Section> ChangeSetDocument::section(const QString &forUrl) const
{
    return SectionLookup::forUrl(sections, forUrl);
}
