#pragma once

#include "navigation/tsreference.h"

#include <QList>
#include <QRectF>
#include <QString>

/// What a references dropdown shows, and where its host should place it.
struct SymbolReferencesPresentation {
    QString symbol;                // the service's symbol name, or "symbol" when it gave none
    QList<TSReference> references; // in the order received; definitions already left out by the host
    QRectF anchor;                 // the clicked area, in the host's coordinates

    bool operator==(const SymbolReferencesPresentation &) const = default;
};
