#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <utility>

class CodeTextArea;

/// Find in a code view: the matches of the search in its text, painted as overlays of the text
/// area (they are no part of the styled text, so restyling leaves them alone), the active one in
/// another colour and scrolled into view when the search or the active index changes.
class CodeFinder : public QObject {
    Q_OBJECT

public:
    /// At most this many matches are collected; further occurrences are neither painted nor counted.
    static constexpr int maximumMatches = 5000;

    explicit CodeFinder(CodeTextArea *textArea, QObject *parent = nullptr);

    /// Searches (when the query or the text changed) and paints; no query clears the search.
    void apply(const std::optional<QString> &query, int activeIndex);
    /// A new text: the next apply searches afresh.
    void textReplaced() { m_key.reset(); }
    /// Paints the matches again, in the colours of the current appearance.
    void repaint();

    /// Start and length of every match, in text offsets.
    const QList<std::pair<qsizetype, qsizetype>> &matches() const { return m_matches; }

signals:
    /// The number of matches of a new search (posted, so it arrives after the update that asked).
    void resultsReady(int count);
    /// The row of the active match, to be scrolled into view.
    void revealRow(int row);

private:
    void paint(int activeIndex);

    QPointer<CodeTextArea> m_textArea;
    QList<std::pair<qsizetype, qsizetype>> m_matches;
    std::optional<QString> m_key;
    std::optional<QString> m_lastScrollKey;
    int m_activeMatch = -1;
};
