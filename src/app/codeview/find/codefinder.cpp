// Find: matching, the match overlays and scrolling to the active match.
#include "codeview/coderenderer.h"

#include "codeview/codetextarea.h"
#include "theme/palette.h"

#include <QTextEdit>

namespace {
constexpr int maximumMatches = 5000;
}

void CodeTextView::Coordinator::applyFind(const std::optional<QString> &query, int activeIndex)
{
    if (!m_textView)
        return;
    const QString text = m_currentText.value_or(QString());
    if (!query || query->isEmpty() || text.isEmpty()) {
        if (m_findKey) {
            m_textView->setExtraSelections({});
            m_findKey.reset();
            m_findMatches.clear();
            m_lastFindScrollKey.reset();
            m_findActiveMatch = -1;
        }
        return;
    }

    const QString key = query->toLower() + QLatin1Char('#') + QString::number(text.size());
    if (key != m_findKey) {
        m_findKey = key;
        m_findMatches.clear();
        const QStringView haystack(text);
        qsizetype from = 0;
        while (from < haystack.size() && m_findMatches.size() < maximumMatches) {
            const qsizetype found = haystack.indexOf(*query, from, Qt::CaseInsensitive);
            if (found < 0)
                break;
            m_findMatches.append({found, query->size()});
            from = found + query->size();
        }
        m_findActiveMatch = -1;
        paintFindMatches(-1);
        const int count = int(m_findMatches.size());
        QPointer<Coordinator> weak(this);
        QMetaObject::invokeMethod(
            this,
            [weak, count] {
                if (weak && weak->m_onFindResults)
                    weak->m_onFindResults(count);
            },
            Qt::QueuedConnection);
    }
    if (m_findMatches.isEmpty())
        return;

    const int n = int(m_findMatches.size());
    const int index = ((activeIndex % n) + n) % n;
    if (index != m_findActiveMatch)
        paintFindMatches(index);

    const QString scrollKey = *m_findKey + QLatin1Char('#') + QString::number(index);
    if (scrollKey == m_lastFindScrollKey)
        return;
    m_lastFindScrollKey = scrollKey;
    scrollToLine(lineNumber(m_findMatches[index].first));
}

void CodeTextView::Coordinator::paintFindMatches(int activeIndex)
{
    m_findActiveMatch = activeIndex;
    // Overlays belong to the view, not to the styled text: restyling leaves them alone.
    const Palette::Appearance appearance = Palette::appearance(m_textView->palette());
    QTextCharFormat match;
    match.setBackground(Palette::color(Palette::Color::yellow, appearance, 0.4));
    QTextCharFormat active;
    active.setBackground(Palette::color(Palette::Color::orange, appearance, 0.75));
    QTextDocument *document = m_textView->document();
    const int documentEnd = document->characterCount() - 1;
    QList<QTextEdit::ExtraSelection> selections;
    selections.reserve(m_findMatches.size());
    for (int i = 0; i < m_findMatches.size(); ++i) {
        const auto [start, length] = m_findMatches[i];
        const int from = documentPosition(start);
        const int to = documentPosition(start + length);
        // Matches beyond a preview are painted once the whole document is there.
        if (from >= documentEnd && m_documentIsPreview)
            break;
        QTextCursor cursor(document);
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        selections.append({cursor, i == activeIndex ? active : match});
    }
    m_textView->setExtraSelections(selections);
}
