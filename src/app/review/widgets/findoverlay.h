#pragma once

#include "codeview/find/findstate.h"

#include <QObject>
#include <QPointer>

class CodeFindBar;
class CodeTextView;
class OverlayTransition;
class QWidget;

/// The find bar of the review document, at the top trailing corner of its host just below the
/// sticky header bar of the document's main view (so that the header bar's "Reviewed" box stays
/// in reach). It holds the document's find state, bound both ways to the bar, and is shown while
/// the search is active, as wide as its query needs within the host.
class FindOverlay : public QObject {
    Q_OBJECT

public:
    /// Room between the sticky header bar and the find bar.
    static constexpr int headerGap = 6;
    static constexpr int trailingMargin = 12;

    FindOverlay(QWidget *host, CodeTextView *mainView, QObject *parent = nullptr);

    /// What is searched for in the document and what the search found.
    const FindState &find() const { return m_find; }
    void setFind(const FindState &find);

    CodeFindBar *findBar() const { return m_bar; }
    OverlayTransition *transition() const { return m_transition; }
    /// Opens the bar (Ctrl+F) and puts the keyboard focus in its field.
    void open();
    /// Stores what the main code view's search found.
    void setResults(const FindResults &results);
    void setFontSize(qreal fontSize);

signals:
    /// find() changed.
    void findChanged();
    /// The bar was closed; the owner gives the keyboard focus back to the document.
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void place();
    /// The bar's top in the host: below the main view's sticky header bar.
    int top() const;

    FindState m_find;
    QPointer<QWidget> m_host;
    QPointer<CodeTextView> m_view;
    qreal m_fontSize = 13;
    CodeFindBar *m_bar = nullptr;
    OverlayTransition *m_transition = nullptr;
};
