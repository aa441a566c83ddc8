#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringView>
#include <QTextLayout>
#include <optional>

/// A text with its styling, cut into rows the way QTextDocument cuts text into blocks, so that
/// a view applies it block by block with QTextLayout::setFormats. A plain value: it can be built
/// on any thread and handed to the view.
///
/// Formats carry only foreground, weight, style and (rarely) a character background; the font
/// family and size are the view's. Text without a format is shown in the view's text colour.
struct StyledText {
    /// Where one row lies in the text.
    struct RowRange {
        qsizetype start = 0;
        qsizetype length = 0;           // without the terminator
        qsizetype terminatorLength = 0; // 0 for the last row, 1, or 2 for CR LF

        bool operator==(const RowRange &) const = default;
    };

    struct Row {
        /// Sorted, non-overlapping, relative to the row's start, within the row's characters.
        QList<QTextLayout::FormatRange> formats;
        /// A tint covering the whole row including its terminator; a view paints it across the
        /// full width of the row (QTextBlockFormat background), never on top of a character
        /// background of the same row.
        std::optional<QColor> background;

        bool operator==(const Row &) const = default;
    };

    QString text;
    /// One entry per element of rowRanges(text).
    QList<Row> rows;

    /// The text without any styling.
    static StyledText plain(const QString &text);
    /// The text with formats given as offsets into the whole text (sorted, not overlapping),
    /// cut into rows; a format that crosses a terminator is split around it.
    static StyledText fromFormats(const QString &text, const QList<QTextLayout::FormatRange> &formats);

    /// The rows of the text. Rows end at "\n", "\r\n", "\r" and U+2029 (the separators at
    /// which QTextDocument starts a new block); a text ending in a terminator has an empty last
    /// row, and the empty text has one empty row.
    static QList<RowRange> rowRanges(QStringView text);

    bool operator==(const StyledText &) const = default;
};
