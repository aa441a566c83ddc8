#pragma once

#include "navigation/symbolreferencespresentation.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <optional>

class OverlayTransition;
class QWidget;
class ReferencesDropdownView;

/// Shows a references dropdown over a host widget, next to the place that was clicked, with a
/// transparent backdrop over the rest of the host that closes it. The owner keeps the
/// presentation and hands it over; the overlay reports the choices.
class ReferencesDropdownOverlay : public QObject {
    Q_OBJECT

public:
    /// The dropdown is placed as if it were at most this tall.
    static constexpr qreal maximumPlacementHeight = 320;

    /// The backdrop and the dropdown become children of `host`, whose coordinates anchors are in.
    explicit ReferencesDropdownOverlay(QWidget *host, QObject *parent = nullptr);

    /// Shows the presentation, or hides the dropdown for none.
    void setPresentation(const std::optional<SymbolReferencesPresentation> &presentation);
    void setFontSize(qreal fontSize);
    /// The project's folder, which the rows name their files' folders relative to.
    void setRootFolder(const QString &rootFolder);

    ReferencesDropdownView *dropdown() const { return m_dropdown; }
    QWidget *backdrop() const { return m_backdrop; }

    /// The top-left corner of the dropdown for an anchor in a host of the size: below the anchor
    /// when it fits, otherwise above it; never off the leading edge or past the trailing one.
    static QPointF placement(const QRectF &anchor, const QSizeF &available, qreal measuredHeight);

signals:
    /// A reference was chosen; the owner clears the presentation first, then opens it.
    void openRequested(const TSReference &reference);
    /// The close button, Escape or a click beside the dropdown: the owner clears the presentation.
    void dismissRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QPointer<QWidget> m_host;
    QWidget *m_backdrop = nullptr;
    ReferencesDropdownView *m_dropdown = nullptr;
    OverlayTransition *m_transition = nullptr;
    std::optional<SymbolReferencesPresentation> m_presentation;
};
