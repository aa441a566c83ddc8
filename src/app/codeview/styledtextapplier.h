#pragma once

#include "highlighting/styledtext.h"

#include <QColor>
#include <memory>
#include <optional>

class QPlainTextEdit;

/// Brings a styled text onto the blocks of a document as they come into view: formats go to
/// each block's layout (QTextLayout::setFormats), never into the document's characters, so the
/// main thread's work follows what is visible rather than the document's size. Row tints are
/// not formats at all; the text view paints them across the full row width.
class StyledTextApplier {
public:
    /// The styled text whose rows now apply to the blocks (row i to block i); the blocks in
    /// view are updated at once, every other block when it comes into view.
    /// Returns the styled text it replaces, so that the caller can free it elsewhere.
    std::shared_ptr<const StyledText> setStyledText(std::shared_ptr<const StyledText> styled,
                                                    QPlainTextEdit *view);
    /// Forgets the styled text (a new document has no formats yet) and returns it.
    std::shared_ptr<const StyledText> clear();

    const StyledText *styledText() const { return m_styled.get(); }
    /// Serial of the current styled text; every setStyledText bumps it.
    int serial() const { return m_serial; }

    /// The tint of the row of the block, if any.
    std::optional<QColor> rowBackground(int blockNumber) const;

    /// Gives the blocks in view (and a few around them) their formats; true when any changed.
    bool applyToVisibleBlocks(QPlainTextEdit *view);
    /// Gives the blocks first … last their formats; true when any changed.
    bool applyToBlocks(QPlainTextEdit *view, int first, int last);

private:
    std::shared_ptr<const StyledText> m_styled;
    int m_serial = 0;
    bool m_applying = false;
};
