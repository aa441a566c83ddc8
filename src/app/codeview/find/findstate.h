#pragma once

#include <QString>

/// What a code view reports after each new search.
struct FindResults {
    /// The matches collected, at most the finder's limit.
    int matchCount = 0;
    /// The match, among those collected, that the active index 0 stands for: the first one at or
    /// after the top visible row when the search began.
    int startIndex = 0;
    /// True when the text has more matches than were collected.
    bool hasMoreMatches = false;

    bool operator==(const FindResults &) const = default;
};

/// The find bar's state, owned by the pane that shows the bar.
struct FindState {
    bool isActive = false;
    QString query;
    int activeIndex = 0; // any integer: steps from the start match, taken modulo the match count
    // As last reported by the code view.
    int matchCount = 0;
    int startIndex = 0;
    bool hasMoreMatches = false;

    /// The state of a closed bar.
    static FindState closed() { return {}; }

    /// This state with the results of a search.
    FindState withResults(const FindResults &results) const
    {
        FindState state = *this;
        state.matchCount = results.matchCount;
        state.startIndex = results.startIndex;
        state.hasMoreMatches = results.hasMoreMatches;
        return state;
    }
    /// The active match's position among the counted ones, 0-based; 0 without matches.
    int activePosition() const
    {
        if (matchCount < 1)
            return 0;
        const qint64 position = (qint64(startIndex) + activeIndex) % matchCount;
        return int(position < 0 ? position + matchCount : position);
    }

    bool operator==(const FindState &) const = default;
};
