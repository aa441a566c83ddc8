#pragma once

#include "foundation/lineends.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <optional>

/// A text with its styling, cut into rows at line ends (LineEnds), so that a view applies it row
/// by row to its blocks with QTextLayout::setFormats. A plain value: it can be built on any
/// thread and handed to the view.
///
/// Formats carry only colours and weight; the font family, size and style are the view's. Text
/// without a format is shown in the view's text colour.
struct StyledText {
    struct Row {
        /// Sorted, non-overlapping, relative to the row's start, within the row's characters.
        QList<QTextLayout::FormatRange> formats;
        /// A tint covering the whole row including its terminator; a view paints it across the
        /// full width of the row, beneath the characters.
        std::optional<QColor> background;

        bool operator==(const Row &) const = default;
    };

    QString text;
    /// One entry per row of LineEnds::rows(text).
    QList<Row> rows;

    /// The text without any styling.
    static StyledText plain(const QString &text);
    /// The text with formats given as offsets into the whole text (sorted, not overlapping),
    /// cut into rows; a format that crosses a terminator is split around it.
    static StyledText fromFormats(const QString &text, const QList<QTextLayout::FormatRange> &formats);

    bool operator==(const StyledText &) const = default;
};
