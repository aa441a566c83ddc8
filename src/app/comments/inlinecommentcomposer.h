#pragma once

#include "comments/reviewcommentscontroller.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

class ElidedLabel;
class QLabel;
class QTextEdit;
class PanelButton;

/// The floating editor in which the controller's draft is written: a title naming the file and
/// lines, a text area that grows with its text, and Cancel (Escape) and Comment (Ctrl+Return).
/// The text is the controller's draft text, both ways. Its owner shows it while a draft exists
/// and places it next to the selected lines.
class InlineCommentComposer : public QWidget {
    Q_OBJECT

public:
    /// The composer (and the references dropdown, which appears the same way) grows in from this
    /// scale over this many milliseconds.
    static constexpr int transitionDuration = 150;
    static constexpr qreal startScale = 0.98;

    explicit InlineCommentComposer(ReviewCommentsController *controller, QWidget *parent = nullptr);

    /// Where a composer of the measured height goes for the selected rows' rectangle in a host of
    /// the given size: below the rows when it fits, otherwise above; at least 110 high, 260 to 440
    /// wide.
    static QRectF geometryFor(const QRectF &anchor, const QSizeF &available, qreal measuredHeight);
    /// Where this composer goes for the rows' rectangle: its width from the host, its height from
    /// its text.
    QRect placement(const QRectF &anchor, const QSize &available) const;

    ReviewCommentsController *controller() const { return m_controller; }
    qreal fontSize() const { return m_fontSize; }
    void setFontSize(qreal fontSize);
    /// A line said above the text, such as that the commented lines changed; none when empty.
    void setNotice(const QString &notice);
    QString notice() const;

    QSize sizeHint() const override;

signals:
    /// The composer's height changed (its owner keeps it to place the composer).
    void measuredHeightChanged(int height);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refreshFromDraft();
    void refreshText();
    void refreshEditorHeight();
    void refreshSubmit();
    void fitHeight();
    void commit();
    void applyStyle();

    QPointer<ReviewCommentsController> m_controller;
    qreal m_fontSize = 13;
    ElidedLabel *m_title = nullptr;
    QLabel *m_notice = nullptr;
    QTextEdit *m_editor = nullptr;
    QLabel *m_hint = nullptr;
    PanelButton *m_cancel = nullptr;
    PanelButton *m_submit = nullptr;
};
