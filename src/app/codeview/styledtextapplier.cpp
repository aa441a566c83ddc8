#include "codeview/styledtextapplier.h"

#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>

namespace {
// Rows styled ahead of the visible ones, so that small scrolls find them ready.
constexpr int lookAheadRows = 40;
} // namespace

std::shared_ptr<const StyledText> StyledTextApplier::setStyledText(std::shared_ptr<const StyledText> styled,
                                                                   QPlainTextEdit *view)
{
    std::shared_ptr<const StyledText> previous = std::exchange(m_styled, std::move(styled));
    // Block user states hold the serial a block was styled with; start above the initial -1.
    m_serial = m_serial < 1 ? 1 : m_serial + 1;
    if (view) {
        applyToVisibleBlocks(view);
        view->viewport()->update();
    }
    return previous;
}

std::shared_ptr<const StyledText> StyledTextApplier::clear()
{
    return std::exchange(m_styled, nullptr);
}

std::optional<QColor> StyledTextApplier::rowBackground(int blockNumber) const
{
    if (!m_styled || blockNumber < 0 || blockNumber >= m_styled->rows.size())
        return std::nullopt;
    return m_styled->rows[blockNumber].background;
}

bool StyledTextApplier::applyToVisibleBlocks(QPlainTextEdit *view)
{
    if (!m_styled || !view)
        return false;
    const int first = view->verticalScrollBar()->value();
    const qreal rowHeight = std::max<qreal>(1.0, QFontMetricsF(view->font()).height());
    const int visible = int(std::ceil(view->viewport()->height() / rowHeight)) + 1;
    return applyToBlocks(view, first - lookAheadRows, first + visible + lookAheadRows);
}

bool StyledTextApplier::applyToBlocks(QPlainTextEdit *view, int first, int last)
{
    // Marking blocks dirty repaints, and painting applies again; one pass at a time.
    if (!m_styled || !view || m_applying)
        return false;
    QScopedValueRollback guard(m_applying, true);
    QTextDocument *doc = view->document();
    first = std::max(0, first);
    last = std::min({last, doc->blockCount() - 1, int(m_styled->rows.size()) - 1});
    if (last < first)
        return false;

    int dirtyFrom = -1;
    int dirtyTo = -1;
    for (QTextBlock block = doc->findBlockByNumber(first); block.isValid() && block.blockNumber() <= last;
         block = block.next()) {
        if (block.userState() == m_serial)
            continue;
        const StyledText::Row &row = m_styled->rows[block.blockNumber()];
        QTextLayout *layout = block.layout();
        // A block that never had formats and gets none needs no layout change.
        if (!(row.formats.isEmpty() && layout->formats().isEmpty())) {
            layout->setFormats(row.formats);
            if (dirtyFrom < 0)
                dirtyFrom = block.position();
            dirtyTo = block.position() + block.length();
        }
        block.setUserState(m_serial);
    }
    if (dirtyFrom < 0)
        return false;
    // One relayout of the changed blocks; the characters stay untouched.
    doc->markContentsDirty(dirtyFrom, std::min(dirtyTo, doc->characterCount()) - dirtyFrom);
    return true;
}
