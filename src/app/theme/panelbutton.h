#pragma once

#include <QPushButton>
#include <QString>

/// A compact push button drawn in the application's own style, in four variants: bordered
/// (secondary actions), prominent (the default action), destructive, and plain (a bare symbol).
/// Colours follow the appearance of the widget's palette. With the keyboard on it, it shows the
/// focus ring: along its outline, or inside the fill of a prominent or destructive button.
class PanelButton : public QPushButton {
    Q_OBJECT

public:
    enum class Style { bordered, prominent, destructive, plain };

    explicit PanelButton(Style style, QWidget *parent = nullptr);

    Style style() const { return m_style; }
    /// The symbol drawn before the text (or alone); empty for none.
    void setSymbol(const QString &symbolName);
    const QString &symbol() const { return m_symbol; }
    /// The symbol's pixel size; it follows the font when 0.
    void setSymbolSize(int pixels);
    /// The rounding of its corners and the room between its edges and its content; a larger
    /// button (a page's main action) sets its own.
    void setCornerRadius(qreal radius);
    void setPadding(int horizontal, int vertical);
    /// Draws a plain button in the tertiary label colour instead of the secondary one.
    void setUsesTertiaryColor(bool tertiary)
    {
        m_tertiary = tertiary;
        update();
    }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int symbolPixels() const;

    Style m_style;
    QString m_symbol;
    int m_symbolSize = 0;
    qreal m_cornerRadius = 6;
    int m_horizontalPadding = 9;
    int m_verticalPadding = 3;
    bool m_tertiary = false;
    bool m_hovered = false;
};
