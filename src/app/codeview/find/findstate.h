#pragma once

#include <QString>

/// The find bar's state, owned by the pane that shows the bar.
struct FindState {
    bool isActive = false;
    QString query;
    int activeIndex = 0; // any integer; taken modulo the match count
    int matchCount = 0;  // as last reported by the code view

    /// The state of a closed bar.
    static FindState closed() { return {}; }

    bool operator==(const FindState &) const = default;
};
