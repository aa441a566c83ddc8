#pragma once

#include "codeview/find/findstate.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QKeyEvent;
class QToolButton;

/// The floating search control of a code view. It edits a FindState that its owner keeps:
/// every edit is reported through stateChanged, and the owner hands the state back with
/// setState (the owner also passes the query to the code view and stores its match count).
///
/// While the bar is shown, Return, Shift+Return and Escape step and close it wherever the focus
/// is inside its key scope (its parent, unless set otherwise), the code view's text included.
class CodeFindBar : public QWidget {
    Q_OBJECT

public:
    /// The bar fades in and out over this many milliseconds.
    static constexpr int fadeDuration = 120;
    /// The bar's width with a short query; it grows with a longer one up to the widest.
    static constexpr int narrowestWidth = 320;
    static constexpr int widestWidth = 560;
    /// The field is never narrower, whatever room there is.
    static constexpr int fieldMinimumWidth = 96;

    explicit CodeFindBar(QWidget *parent = nullptr);

    void setState(const FindState &state);
    const FindState &state() const { return m_state; }
    void setFontSize(qreal fontSize);
    /// The widget within which the bar's keys work while it is shown.
    void setKeyScope(QWidget *scope);

    /// "" for an empty query, "0" without matches, else "{position}/{matchCount}", with a "+"
    /// after the count when there are more matches than were counted.
    static QString countLabel(const FindState &state);
    /// The width the bar takes within `available` points: the narrowest, or wider as far as its
    /// query needs, up to the widest; never narrower than its count and buttons need beside the
    /// smallest field, so that nothing overlaps.
    int widthFor(int available) const;

    QLineEdit *field() const { return m_field; }
    QLabel *countLabelView() const { return m_count; }
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    QToolButton *closeButton() const { return m_close; }

signals:
    void stateChanged(const FindState &state);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void edit(const FindState &state);
    void step(int delta);
    void refresh();
    void styleIcons();
    /// Steps or closes for a key pressed inside the scope; true when the key was the bar's.
    bool handleKey(QKeyEvent *key);

    FindState m_state;
    qreal m_fontSize = 13;
    QLabel *m_icon = nullptr;
    QLineEdit *m_field = nullptr;
    QLabel *m_count = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QToolButton *m_close = nullptr;
    QPointer<QWidget> m_keyScope;
};
