#pragma once

#include <QObject>
#include <QPointer>

class CodeFindBar;
class OverlayTransition;
class QWidget;
class ReviewState;

/// The find bar of the review document, at the top trailing corner of its host, bound both ways
/// to the review state's find state. It is shown while the search is active.
class ReviewFindOverlay : public QObject {
    Q_OBJECT

public:
    static constexpr int topOffset = 48;
    static constexpr int trailingMargin = 12;
    static constexpr int maximumWidth = 320;
    static constexpr int fadeDuration = 120;

    ReviewFindOverlay(ReviewState &state, QWidget *host, QObject *parent = nullptr);

    CodeFindBar *findBar() const { return m_bar; }
    OverlayTransition *transition() const { return m_transition; }
    /// Opens the bar (Ctrl+F) and puts the keyboard focus in its field.
    void open();
    /// Stores the number of matches the main code view found.
    void setMatchCount(int count);
    void setFontSize(qreal fontSize);

signals:
    /// The bar was closed; the owner gives the keyboard focus back to the document.
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void place();

    ReviewState &m_state;
    QPointer<QWidget> m_host;
    CodeFindBar *m_bar = nullptr;
    OverlayTransition *m_transition = nullptr;
};
