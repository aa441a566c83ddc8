#pragma once

#include "git/gitchangedfile.h"

#include <QString>
#include <QStringView>
#include <optional>

/// What a reader is told about a file before its rows: why it is only skimmed (and so shown
/// collapsed at first), whether its content is binary and how large it is. Worked out while the
/// entries load, kept on each entry, and read by whatever lists or heads files.
struct FileFacts {
    /// Why a reader skims a file rather than reads it.
    enum class SkimReason : quint8 {
        generated, // marked `linguist-generated`, or `-diff`, in the repository's attributes
        lockFile,  // a package manager's lock file
        minified   // a line over maxMinifiedLineLength, or lines longer than maxAverageLineLength
    };

    std::optional<SkimReason> skimReason{};
    bool isBinary = false;
    bool isImage = false;            // a picture format the review shows (isImagePath)
    std::optional<qint64> oldSize{}; // binary files: bytes of the old version, when there is one
    std::optional<qint64> newSize{}; // binary files: bytes of the new version, when there is one

    /// A line this long is minified code, whatever the other lines are.
    static constexpr qsizetype maxMinifiedLineLength = 5'000;
    /// Content lines this long on average are minified code.
    static constexpr qsizetype maxAverageLineLength = 300;

    /// True for the lock files of the common package managers, in any folder.
    static bool isLockFile(QStringView path);
    /// True when the patch's content lines (after its first hunk header) are minified code.
    static bool isMinifiedPatch(QStringView patch);
    /// True for the picture formats a review shows as pictures: PNG, JPEG, GIF, WebP, BMP, ICO, SVG.
    static bool isImagePath(QStringView path);
    /// True when git printed no hunk for the content, only that the binary files differ.
    static bool isBinaryPatch(QStringView patch);
    /// The badge of a reason: "Generated", "Lock file", "Minified".
    static QString skimLabel(SkimReason reason);
    /// The badge of a binary file: "Binary".
    static QString binaryLabel();
    /// "Binary file · 12.3 kB → 14.1 kB"; one size for an added or deleted file, none when unknown.
    QString binaryDescription() const;
    /// "old/path → new/path" for a renamed or copied file that knows its former path, else empty;
    /// the names as a reader sees them.
    static QString renameText(const GitChangedFile &file);

    bool operator==(const FileFacts &) const = default;
};
