#pragma once

#include "navigation/tsreference.h"

#include <QWidget>

class ElidedLabel;
class QLabel;

/// One place in the references dropdown: the file name and line, and below it the line's text.
/// The whole row is one click target.
class ReferenceRow : public QWidget {
    Q_OBJECT

public:
    ReferenceRow(const TSReference &reference, qreal fontSize, QWidget *parent = nullptr);

    const TSReference &reference() const { return m_reference; }
    bool isHovering() const { return m_hovering; }

    QLabel *fileLabel() const { return m_file; }
    QLabel *lineLabel() const { return m_line; }
    ElidedLabel *textLabel() const { return m_text; }

    /// The line text without the spaces and tabs at both ends.
    static QString shownLineText(const QString &lineText);

signals:
    /// The row was clicked.
    void openRequested();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyAppearance();

    TSReference m_reference;
    QLabel *m_file = nullptr;
    QLabel *m_line = nullptr;
    ElidedLabel *m_text = nullptr;
    bool m_hovering = false;
    bool m_pressed = false;
};
