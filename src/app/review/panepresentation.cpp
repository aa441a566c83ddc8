/*
 * Translates a side-by-side document and the entries behind it into the models and inputs of a
 * code view. showDocument() fills the inputs of one column, combining the header, image, gap,
 * highlight and changed-word models built by the other functions. No state is kept between calls.
 * Highlights and images find their entry by path, whereas gapModels() pairs sections and entries
 * by position, so both lists must be in the same order there.
 */
#include "review/panepresentation.h"

#include "foundation/text.h"
#include "review/reviewedfiles.h"

#include <QHash>

namespace PanePresentation {

namespace {

// The one column of the unified layout shows the old version's lines among the new ones.
bool showsBothVersions(const SideBySideDocument &document, Side side)
{
    // Only the right column can hold both versions; outside the split layout it is the unified
    // one.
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
    // Named instead of covered by a default, so that compilers can warn when a new kind is left
    // unhandled. An absent label means no badge, and the tint returned with it is only a filler.
    case GitFileStatus::Kind::modified:
    case GitFileStatus::Kind::unknown:
        break;
    }
    return {std::nullopt, Tint::blue};
}

QList<DiffSectionHeaderModel> sectionHeaderModels(const SideBySideDocument &document,
                                                  const QSet<QString> &changedSinceReviewed,
                                                  const QSet<QString> &togglePending,
                                                  const QSet<QString> &folded,
                                                  const RoundScope::Files &roundFiles)
{
    QList<DiffSectionHeaderModel> models;
    for (const SideBySideDocument::Section &section : document.sections) {
        const QString &path = section.file.path;
        // The path stays the key; a reader sees its bytes that are not UTF-8 as git writes them.
        const QString shown = Text::readableName(path);
        // For "src/app/main.cpp" the slash is at 7, giving the name "main.cpp" and the directory
        // "src/app". Without a slash the index is -1, so mid(0) yields the whole name and the
        // directory stays empty.
        const qsizetype slash = shown.lastIndexOf(QLatin1Char('/'));
        auto [label, tint] = statusBadge(section.file.status);
        std::optional<QString> attention;
        // There is room for one attention label: a change since the file was reviewed takes
        // precedence over a file not kept for the round.
        if (changedSinceReviewed.contains(path))
            attention = ReviewedFiles::changedSinceReviewedText();
        else if (roundFiles.notKept.contains(path))
            attention = RoundScope::notKeptText(roundFiles.round);
        // Replaces only the text of the badge; the tint still comes from the file's status, so an
        // added file stays green.
        if (roundFiles.unchanged.contains(path))
            label = RoundScope::unchangedText(roundFiles.round);
        // Designated initializers have to follow the order in which the model declares its fields.
        models.append(DiffSectionHeaderModel{
            .path = path,
            .row = section.headerLine,
            .fileName = shown.mid(slash + 1),
            .directory = slash < 0 ? QString() : shown.left(slash),
            .statusLabel = label,
            .statusTint = tint,
            .additions = section.additions,
            .deletions = section.deletions,
            .isCollapsed = section.isCollapsed,
            .hiddenLineCount = section.hiddenLineCount,
            .isWhitespaceOnly = section.isWhitespaceOnly,
            .showsWholeFile = section.expansion.wholeFile,
            .canShowWholeFile = !section.isPlaceholder,
            .attentionLabel = attention,
            .isTogglePending = togglePending.contains(path),
            .skimLabel = section.facts.skimReason
                             ? std::optional(FileFacts::skimLabel(*section.facts.skimReason))
                             : std::nullopt,
            .binaryLabel = section.facts.isBinary ? std::optional(FileFacts::binaryLabel()) : std::nullopt,
            .isFolded = folded.contains(path),
            .renameText = FileFacts::renameText(section.file),
            .changeMarks = section.file.marks.names(),
            .isDeferred = section.isDeferred});
    }
    return models;
}

QList<DiffGapModel> gapModels(const SideBySideDocument &document,
                              const QList<ChangeSetDocument::Entry> &entries)
{
    QList<DiffGapModel> models;
    qsizetype section = 0;
    for (const SideBySideDocument::Gap &gap : document.gaps) {
        // A gap that hides no lines has nothing to open and gets no model.
        if (gap.hiddenLineCount == 0)
            continue;
        while (section + 1 < document.sections.size() && document.sections.at(section).endLine < gap.row)
            ++section;
        // The lines come from the file's texts, which a load reads after the patches.
        const bool canOpen = section < entries.size() && entries.at(section).newText.has_value();
        models.append(
            DiffGapModel{.row = gap.row, .hiddenLineCount = gap.hiddenLineCount, .canOpen = canOpen});
    }
    return models;
}

QSet<QString> collapseDifferences(const SideBySideDocument &document, const QSet<QString> &collapsedPaths)
{
    QSet<QString> paths;
    for (const SideBySideDocument::Section &section : document.sections) {
        // True when exactly one of the two says collapsed, so both directions of a difference are
        // found. A collapsed path without a section in the document is not reported.
        if (section.isCollapsed != collapsedPaths.contains(section.file.path))
            paths.insert(section.file.path);
    }
    return paths;
}

QList<CodeHighlightSpan> highlightSpans(const SideBySideDocument &document,
                                        const QList<ChangeSetDocument::Entry> &entries, Side side)
{
    // The map points into the caller's entries and lives only for this call. Should a path occur
    // twice, the later entry wins.
    QHash<QString, const ChangeSetDocument::Entry *> byPath;
    for (const ChangeSetDocument::Entry &entry : entries)
        byPath.insert(entry.file.path, &entry);
    QList<CodeHighlightSpan> spans;
    for (const SideBySideDocument::HighlightSpan &span : document.highlightSpans()) {
        // A span whose section or entry is not found is still returned, with its lines and
        // language but no text.
        CodeHighlightSpan result{
            .startLine = span.startLine, .endLine = span.endLine, .language = span.language};
        if (const auto section = document.section(span.startLine)) {
            if (const ChangeSetDocument::Entry *entry = byPath.value(section->file.path)) {
                // Each side is highlighted from its own version of the file. The unified column
                // also gets the old text, because its removed lines do not occur in the new one.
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
        // Rows without changed words on this side are left out, so the two sides can give lists of
        // different length.
        if (!ranges.isEmpty())
            words.append(CodeChangedWords{changes.row, ranges});
    }
    return words;
}

QList<ImagePreviewModel> imagePreviews(const SideBySideDocument &document,
                                       const QList<ChangeSetDocument::Entry> &entries, Side side)
{
    QHash<QString, const ChangeSetDocument::Entry *> byPath;
    QList<ImagePreviewModel> previews;
    for (const SideBySideDocument::Section &section : document.sections) {
        if (!section.imageRows)
            continue;
        // The index is built at the first section with image rows, so a document without images
        // never pays for it.
        if (byPath.isEmpty()) {
            for (const ChangeSetDocument::Entry &entry : entries)
                byPath.insert(entry.file.path, &entry);
        }
        const ChangeSetDocument::Entry *entry = byPath.value(section.file.path);
        if (!entry)
            continue;
        // Split: each column its own version; unified: the one column both, the old one above.
        const bool split = document.layout == DiffLayoutMode::split;
        ImagePreviewModel model{.path = section.file.path, .rows = *section.imageRows};
        if (!split || side == Side::left)
            model.oldImage = entry->oldImage;
        if (!split || side == Side::right)
            model.newImage = entry->newImage;
        // In the split layout an added image has no old version, so the left column gets no
        // preview for it.
        if (model.oldImage || model.newImage)
            previews.append(model);
    }
    return previews;
}

void showDocument(CodeTextView::Inputs &inputs, const SideBySideDocument &document,
                  const QList<ChangeSetDocument::Entry> &entries, Side side)
{
    const SideBySideDocument::Column &column = document.column(side);
    inputs.render.text = column.text;
    inputs.render.contentKind = CodeContentKind::diff;
    inputs.render.rowKinds = column.kinds;
    inputs.render.primaryLineMap = column.fileLines;
    // Uses the same test as the secondary text in highlightSpans(), so the old line numbers and
    // the old text are supplied for the same column. In the split layout the map is empty.
    inputs.render.secondaryLineMap = showsBothVersions(document, side) ? document.column(Side::left).fileLines
                                                                       : QList<std::optional<int>>();
    inputs.render.highlightSpans = highlightSpans(document, entries, side);
    inputs.render.changedWords = changedWords(document, side);
    // Only the document is passed; the review-dependent sets and the round files are left at their
    // default arguments here.
    inputs.sectionHeaders = sectionHeaderModels(document);
    inputs.imagePreviews = imagePreviews(document, entries, side);
    inputs.gaps = gapModels(document, entries);
}

} // namespace PanePresentation
