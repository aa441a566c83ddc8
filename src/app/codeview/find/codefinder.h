#pragma once

#include "codeview/find/findstate.h"
#include "documents/textsearch.h"
#include "theme/palette.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>

class CodeTextView;

/// Find in code views: the matches of the search in the texts of the views it searches (its own,
/// or the two columns of a split review, read together row by row), painted as overlays of their
/// text areas (no part of the styled text, so restyling leaves them alone), the active one in
/// another colour and brought into view whenever the search or the active index changes.
///
/// A search starts where the reader is: the active index the search began with stands at the
/// first match at or after its own view's top visible row. It runs on a worker thread, so that
/// typing never waits for it; a new query or text drops the search running before it, whose
/// result is never shown. At most maximumMatches are collected, from that match on; stepping past
/// them searches on from the active match, in either direction.
class CodeFinder : public QObject {
    Q_OBJECT

public:
    /// At most this many matches are collected, painted and counted at once.
    static constexpr int maximumMatches = 5000;

    /// How a match is painted: its background over the code, and the colour its text takes there,
    /// which reads on the match over every background code is drawn on (a syntax colour may not).
    struct MatchColors {
        QColor background;
        QColor text;
    };
    static MatchColors matchColors(Palette::Appearance appearance, bool active);

    /// Searches the view's own text until told otherwise.
    explicit CodeFinder(CodeTextView *view);
    ~CodeFinder() override;

    /// The views searched together, in the order their matches come within a row.
    void setViews(const QList<CodeTextView *> &views);
    /// What floats over the views while searching (the find bar): the active match is brought
    /// into view beside it rather than under it.
    void setObstruction(QWidget *widget) { m_obstruction = widget; }
    /// Searches (when the query, a text or the views changed) and paints; no query clears the search.
    void apply(const std::optional<QString> &query, int activeIndex);
    /// Paints the matches again, in the colours of the current appearance.
    void repaint();

    /// Start and length of every collected match in the view's text (by default the finder's own view).
    QList<std::pair<qsizetype, qsizetype>> matches(const CodeTextView *view = nullptr) const;
    /// True from the start of a search until its results are shown.
    bool isSearching() const { return m_pending.has_value(); }

signals:
    /// The results of a new search, once it is shown.
    void resultsReady(const FindResults &results);

private:
    /// Why a search runs: a new query, new texts, or a step past the collected matches.
    enum class Reason { fresh, again, onward, back };
    struct Pending {
        quint64 generation = 0;
        Reason reason = Reason::fresh;
        int step = 0; // the active index that stands at the first match found
    };

    void clear();
    void start(Reason reason);
    void accept(quint64 generation, const TextSearch::Window &window);
    /// Paints the active match and brings it into view, or searches on for it.
    void show();
    void paint(int active);
    void clearHighlights();
    /// The collected match the active index stands at; -1 when it lies outside them.
    int windowIndex(int step) const;
    FindResults results() const;

    QPointer<CodeTextView> m_view;
    QPointer<QWidget> m_obstruction;
    QList<QPointer<CodeTextView>> m_views;
    /// What the shown or running search looks through.
    QList<QPointer<CodeTextView>> m_searchedViews;
    QList<QString> m_texts;
    std::optional<QString> m_query;
    TextSearch::Window m_window;
    /// The active index that stands at the window's first match in search order.
    int m_windowStep = 0;
    int m_activeIndex = 0;
    int m_paintedActive = -1;
    bool m_painted = false;    // the views show matches
    bool m_repaintDue = false; // a new window is to be painted whatever the active match
    std::optional<std::pair<QString, int>> m_revealed; // the query and index last brought into view
    std::optional<Pending> m_pending;
    std::shared_ptr<std::atomic<quint64>> m_generation = std::make_shared<std::atomic<quint64>>(0);
};
