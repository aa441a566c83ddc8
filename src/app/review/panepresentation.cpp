#include "review/panepresentation.h"

#include "foundation/text.h"
#include "review/reviewedfiles.h"

#include <QHash>

namespace PanePresentation {

namespace {

// The one column of the unified layout shows the old version's lines among the new ones.
bool showsBothVersions(const SideBySideDocument &document, Side side)
{
    return side == Side::right && document.layout != DiffLayoutMode::split;
}

} // namespace

std::pair<std::optional<QString>, DiffSectionHeaderModel::StatusTint> statusBadge(const GitFileStatus &status)
{
    using Tint = DiffSectionHeaderModel::StatusTint;
    switch (status.kind) {
    case GitFileStatus::Kind::added:
        return {QStringLiteral("Added"), Tint::green};
    case GitFileStatus::Kind::deleted:
        return {QStringLiteral("Deleted"), Tint::red};
    case GitFileStatus::Kind::renamed:
        return {QStringLiteral("Renamed"), Tint::purple};
    case GitFileStatus::Kind::copied:
        return {QStringLiteral("Copied"), Tint::purple};
    case GitFileStatus::Kind::untracked:
        return {QStringLiteral("New"), Tint::green};
    case GitFileStatus::Kind::typeChanged:
        return {QStringLiteral("Type"), Tint::blue};
    case GitFileStatus::Kind::conflicted:
        return {QStringLiteral("Conflict"), Tint::orange};
    case GitFileStatus::Kind::modified:
    case GitFileStatus::Kind::unknown:
        break;
    }
    return {std::nullopt, Tint::blue};
}

QList<DiffSectionHeaderModel> sectionHeaderModels(const SideBySideDocument &document,
                                                  const QSet<QString> &changedSinceReviewed,
                                                  const QSet<QString> &togglePending,
                                                  const RoundScope::Files &roundFiles)
{
    QList<DiffSectionHeaderModel> models;
    for (const SideBySideDocument::Section &section : document.sections) {
        const QString &path = section.file.path;
        // The path stays the key; a reader sees its bytes that are not UTF-8 as git writes them.
        const QString shown = Text::readableName(path);
        const qsizetype slash = shown.lastIndexOf(QLatin1Char('/'));
        auto [label, tint] = statusBadge(section.file.status);
        std::optional<QString> attention;
        if (changedSinceReviewed.contains(path))
            attention = ReviewedFiles::changedSinceReviewedText();
        else if (roundFiles.notKept.contains(path))
            attention = RoundScope::notKeptText(roundFiles.round);
        if (roundFiles.unchanged.contains(path))
            label = RoundScope::unchangedText(roundFiles.round);
        models.append(DiffSectionHeaderModel{.path = path,
                                             .row = section.headerLine,
                                             .fileName = shown.mid(slash + 1),
                                             .directory = slash < 0 ? QString() : shown.left(slash),
                                             .statusLabel = label,
                                             .statusTint = tint,
                                             .additions = section.additions,
                                             .deletions = section.deletions,
                                             .isCollapsed = section.isCollapsed,
                                             .hiddenLineCount = section.hiddenLineCount,
                                             .attentionLabel = attention,
                                             .isTogglePending = togglePending.contains(path)});
    }
    return models;
}

QSet<QString> collapseDifferences(const SideBySideDocument &document, const QSet<QString> &collapsedPaths)
{
    QSet<QString> paths;
    for (const SideBySideDocument::Section &section : document.sections) {
        if (section.isCollapsed != collapsedPaths.contains(section.file.path))
            paths.insert(section.file.path);
    }
    return paths;
}

QList<CodeHighlightSpan> highlightSpans(const SideBySideDocument &document,
                                        const QList<ChangeSetDocument::Entry> &entries, Side side)
{
    QHash<QString, const ChangeSetDocument::Entry *> byPath;
    for (const ChangeSetDocument::Entry &entry : entries)
        byPath.insert(entry.file.path, &entry);
    QList<CodeHighlightSpan> spans;
    for (const SideBySideDocument::HighlightSpan &span : document.highlightSpans()) {
        CodeHighlightSpan result{
            .startLine = span.startLine, .endLine = span.endLine, .language = span.language};
        if (const auto section = document.section(span.startLine)) {
            if (const ChangeSetDocument::Entry *entry = byPath.value(section->file.path)) {
                result.primaryText = side == Side::left ? entry->oldText : entry->newText;
                if (showsBothVersions(document, side))
                    result.secondaryText = entry->oldText;
            }
        }
        spans.append(result);
    }
    return spans;
}

QList<CodeChangedWords> changedWords(const SideBySideDocument &document, Side side)
{
    QList<CodeChangedWords> words;
    for (const SideBySideDocument::RowChanges &changes : document.changedRows) {
        const QList<SideBySideDocument::ChangeRange> &ranges = changes.column(side);
        if (!ranges.isEmpty())
            words.append(CodeChangedWords{changes.row, ranges});
    }
    return words;
}

void showDocument(CodeTextView::Inputs &inputs, const SideBySideDocument &document,
                  const QList<ChangeSetDocument::Entry> &entries, Side side)
{
    const SideBySideDocument::Column &column = document.column(side);
    inputs.render.text = column.text;
    inputs.render.contentKind = CodeContentKind::diff;
    inputs.render.rowKinds = column.kinds;
    inputs.render.primaryLineMap = column.fileLines;
    inputs.render.secondaryLineMap = showsBothVersions(document, side) ? document.column(Side::left).fileLines
                                                                       : QList<std::optional<int>>();
    inputs.render.highlightSpans = highlightSpans(document, entries, side);
    inputs.render.changedWords = changedWords(document, side);
    inputs.sectionHeaders = sectionHeaderModels(document);
}

} // namespace PanePresentation
