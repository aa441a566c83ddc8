#pragma once

#include "comments/reviewcomment.h"
#include "documents/changesetdocument.h"
#include "documents/rowrange.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

/// Where a comment stands in the files as they are now. Pure: it reads only the texts handed in,
/// so the window (after a load or refresh) and the command line place comments alike.
///
/// The lines a comment was written on are found again in this order: by a line diff from the
/// text it was written on to the text now, whenever that old text is known (a diff knows which of
/// two equal lines is which, a search does not); else where its quoted lines stand in the same
/// file now, nearest its old place, with the lines around it deciding between equal places; else
/// in another changed file (a block moved away). A quoted text too short to tell places apart
/// (fewer than `minimumSearchableCharacters` letters and digits) is never searched for.
namespace CommentPlacement {

/// How the commented lines fared.
enum class State {
    unchanged,   // the same lines, byte for byte but for line ends, in the same file (lines
                 // inserted or removed above move it)
    reformatted, // the same lines but for white space
    edited,      // found, but some of its lines changed (editedLines of totalLines)
    moved,       // found in another file
    ambiguous,   // found at more than one place and nothing decides; see candidates
    removed      // gone: its lines were deleted, or its file was
};

/// A run of lines of one file.
struct Place {
    QString filePath;
    RowRange lines;

    bool operator==(const Place &) const = default;
};

/// The outcome for one comment.
struct Placement {
    State state = State::unchanged;
    /// Where the comment is now. For `ambiguous` the nearest candidate; for `removed` the file it
    /// was in and the line now nearest its old place (its old place when the file is gone).
    Place current;
    RowRange original;       // the lines it was written on
    int editedLines = 0;     // how many of the written lines are changed or gone (or, if more, new)
    int totalLines = 0;      // the written lines
    QList<Place> candidates; // ambiguous: every place that reads like it, nearest first
    QString currentText;     // the lines of `current` as they are now; empty when removed

    /// True when the comment's range is gone or no single place is known.
    bool isPlaced() const { return state != State::removed && state != State::ambiguous; }
    bool operator==(const Placement &) const = default;
};

/// A quoted text with fewer letters and digits than this is never searched for.
inline constexpr int minimumSearchableCharacters = 20;

/// The files as they are now: path (as comments name them) → text. A path missing from it is a
/// file that is gone (or cannot be read as text).
using CurrentTexts = QHash<QString, QString>;
/// Texts comments were written on, by content identity (CommentAnchor::contentIdentity).
using OriginalTexts = QHash<QString, QString>;

/// The new texts of a review's entries by path (`GitChangedFile::path`, as comments name files);
/// entries without a new text (deleted, binary, too large) are left out.
CurrentTexts currentTexts(const QList<ChangeSetDocument::Entry> &entries);
/// path → CommentAnchor::contentIdentity of each text.
QHash<QString, QString> contentIdentities(const CurrentTexts &texts);

/// Places one comment. `original` is the whole text the comment was written on, when known.
Placement locate(const ReviewComment &comment, const CurrentTexts &current,
                 const std::optional<QString> &original = std::nullopt);

/// Places many comments against the same texts, indexing the texts once; `originals` are looked up
/// by each comment's content identity. Results in the order of `comments`.
QList<Placement> locateAll(const QList<ReviewComment> &comments, const CurrentTexts &current,
                           const OriginalTexts &originals = {});

/// "unchanged", "reformatted", "edited", "moved", "ambiguous", "removed".
QString rawValue(State state);

} // namespace CommentPlacement
