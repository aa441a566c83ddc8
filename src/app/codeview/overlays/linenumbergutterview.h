#pragma once

#include "documents/sidebysidedocument.h"

#include <QFont>
#include <QHash>
#include <QPointer>
#include <QStaticText>
#include <QWidget>
#include <optional>

class CodeTextArea;

/// The line-number column at the left of a code view: file line numbers from the line maps
/// (secondary ones in red), or plain row numbers, plus a "+"/"-" column for diff rows.
/// Follows the text area's rows and draws only the rows in its height.
class LineNumberGutterView : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal leadingPad = 10;
    static constexpr qreal trailingPad = 6;
    static constexpr qreal markerGap = 4;

    explicit LineNumberGutterView(CodeTextArea *textArea, QWidget *parent = nullptr);

    void configure(qreal fontSize, const QList<SideBySideDocument::RowKind> &rowKinds,
                   const QList<std::optional<int>> &primaryLines,
                   const QList<std::optional<int>> &secondaryLines, int totalRows);

    qreal thickness() const { return m_thickness; }
    int digits() const { return m_digits; }
    qreal charWidth() const { return m_charWidth; }
    int totalRows() const { return m_totalRows; }

    /// What row r (1-based) shows: its number (if any), whether that number is a secondary one,
    /// and its marker ("+", "-" or empty).
    struct RowLabel {
        std::optional<int> number;
        bool isSecondary = false;
        QString marker;
        bool operator==(const RowLabel &) const = default;
    };
    RowLabel label(int row) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    /// The number or marker laid out once in the number font: a page of rows draws fifty of
    /// them on every scroll.
    const QStaticText &staticText(const QString &text) const;

    QPointer<CodeTextArea> m_textArea;
    QList<SideBySideDocument::RowKind> m_rowKinds;
    QList<std::optional<int>> m_primaryLines;
    QList<std::optional<int>> m_secondaryLines;
    int m_totalRows = 0;
    qreal m_charWidth = 7;
    int m_digits = 3;
    qreal m_thickness = 0;
    QFont m_numberFont;
    mutable QHash<QString, QStaticText> m_texts;
};
