/*
 * Finds a query in a text area's text and paints the hits as highlights over it. Apply drives the
 * work: it searches only when its key differs from the stored one, repaints when the active match
 * moves, and asks for a scroll when the pair of search and index is new.
 */
#include "codeview/find/codefinder.h"

#include "codeview/codetextarea.h"
#include "theme/palette.h"

CodeFinder::CodeFinder(CodeTextArea *textArea, QObject *parent)
    : QObject(parent)
    , m_textArea(textArea)
{
}

void CodeFinder::apply(const std::optional<QString> &query, int activeIndex)
{
    if (!m_textArea)
        return;
    const QString &text = m_textArea->text();
    if (!query || query->isEmpty() || text.isEmpty()) {
        if (m_key) {
            m_textArea->setHighlights({});
            m_key.reset();
            m_matches.clear();
            m_lastScrollKey.reset();
            m_activeMatch = -1;
        }
        return;
    }

    // The key holds the lower-cased query and the text's length, so typing Foo after foo keeps the
    // matches. A different text of equal length gives the same key, hence textReplaced.
    const QString key = query->toLower() + QLatin1Char('#') + QString::number(text.size());
    if (key != m_key) {
        m_key = key;
        m_matches.clear();
        const QStringView haystack(text);
        qsizetype from = 0;
        while (from < haystack.size() && m_matches.size() < maximumMatches) {
            const qsizetype found = haystack.indexOf(*query, from, Qt::CaseInsensitive);
            if (found < 0)
                break;
            m_matches.append({found, query->size()});
            // Resuming past the hit keeps matches from overlapping: aa in aaaa is found at 0 and
            // 2, not at 1.
            from = found + query->size();
        }
        m_activeMatch = -1;
        // Painted even without matches, which takes the previous search's highlights off.
        paint(-1);
        QMetaObject::invokeMethod(
            this, [this, count = int(m_matches.size())] { emit resultsReady(count); }, Qt::QueuedConnection);
    }
    if (m_matches.isEmpty())
        return;

    const int n = int(m_matches.size());
    // C++ remainders keep the sign, so n is added: with 5 matches, -1 becomes 4, the last one.
    const int index = ((activeIndex % n) + n) % n;
    if (index != m_activeMatch)
        paint(index);

    const QString scrollKey = *m_key + QLatin1Char('#') + QString::number(index);
    if (scrollKey == m_lastScrollKey)
        return;
    m_lastScrollKey = scrollKey;
    emit revealRow(m_textArea->lineNumber(m_matches[index].first));
}

void CodeFinder::repaint()
{
    if (m_key)
        paint(m_activeMatch);
}

void CodeFinder::paint(int activeIndex)
{
    m_activeMatch = activeIndex;
    const Palette::Appearance appearance = Palette::appearance(m_textArea->palette());
    const QColor match = Palette::color(Palette::Color::yellow, appearance, 0.4);
    const QColor active = Palette::color(Palette::Color::orange, appearance, 0.75);
    QList<CodeTextArea::Highlight> highlights;
    highlights.reserve(m_matches.size());
    for (int i = 0; i < m_matches.size(); ++i) {
        const auto [start, length] = m_matches[i];
        highlights.append({start, start + length, i == activeIndex ? active : match});
    }
    m_textArea->setHighlights(std::move(highlights));
}
