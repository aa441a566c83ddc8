#pragma once

#include "filefacts.h"
#include "foundation/sizelimits.h"
#include "git/gitchangedfile.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

/// The single-column plain-text form of a review: one header line per file, then its patch.
struct ChangeSetDocument {
    /// One file of a review document: its patch, or a placeholder message saying why not.
    struct Entry {
        GitChangedFile file;
        QString body;
        bool isPlaceholder = false;
        std::optional<QString> oldText;
        std::optional<QString> newText;
        /// A placeholder for a patch left out when the review's size budget ran out: it loads on
        /// the reader's request (loadDeferredEntries).
        bool deferred = false;
        /// What the loader found out about the file besides its patch.
        FileFacts facts{};
        /// An image file's old and new bytes, within SizeLimits::image; absent where there is no
        /// such version or it could not be read.
        std::optional<QByteArray> oldImage{};
        std::optional<QByteArray> newImage{};
        /// Its patch ignoring whitespace is empty: only whitespace changed. Its body is empty.
        bool isWhitespaceOnly = false;
        /// Its patch ignores whitespace: changed words that are only whitespace are not marked.
        bool ignoresWhitespace = false;

        bool operator==(const Entry &) const = default;
    };

    struct Section {
        GitChangedFile file;
        int headerLine = 0;
        int bodyStartLine = 0;
        int endLine = 0;
        bool isPlaceholder = false;
        bool isCollapsed = false;

        bool operator==(const Section &) const = default;
    };

    QString text;
    QList<Section> sections;

    static inline const QString expandedHeaderPrefix = QStringLiteral("\u25BE ");
    static inline const QString collapsedHeaderPrefix = QStringLiteral("\u25B8 ");
    static inline const QString headerSeparator = QStringLiteral("  \u00B7  ");
    static constexpr qint64 maxDocumentSize = SizeLimits::documentBudget;

    /// Builds the document of the entries, with the given paths collapsed to their header line.
    static ChangeSetDocument build(const QList<Entry> &entries, const QSet<QString> &collapsedPaths);
    /// True when the entry's patch says only that its binary contents differ (Git's "Binary files
    /// … differ" line or a binary patch), in place of changed lines.
    static bool isBinaryPatch(const Entry &entry);
    /// True when the line begins with one of the two header prefixes.
    static bool isHeaderLine(QStringView line);
    /// The file's path, followed by the separator and a status word where there is one.
    static QString headerTitle(const GitChangedFile &file);
    /// The whole header line of a file: expanded, or collapsed with the number of lines it hides.
    static QString headerText(const GitChangedFile &file, std::optional<qsizetype> hiddenLineCount);

    /// The section whose lines (separator included) contain the 1-based line.
    std::optional<Section> section(int containingLine) const;
    /// The first section whose file has the same standardised location.
    std::optional<Section> section(const QString &forUrl) const;

    bool operator==(const ChangeSetDocument &) const = default;
};
