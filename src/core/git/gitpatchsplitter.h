#pragma once

#include <QByteArray>
#include <QList>

/// Splits the output of `git diff --patch-with-raw -z --no-abbrev` as it arrives: first the raw
/// records (one per file pair, names as exact bytes), then one patch section per record (two for a
/// type change, which git prints as a deletion and an addition). Sections are kept up to a limit
/// and their full sizes counted, so that a huge patch costs no memory.
class GitPatchSplitter {
public:
    /// One file pair of the diff.
    struct Record {
        QByteArray sourceMode;
        QByteArray destinationMode;
        QByteArray sourceId;
        QByteArray destinationId;
        char status = 0; // A, C, D, M, R, T, U, X
        QByteArray sourcePath;
        QByteArray destinationPath;
        qsizetype firstSection = 0; // filled by finish()
        qsizetype sectionCount = 0;

        bool isGitlink() const { return sourceMode == "160000" || destinationMode == "160000"; }
    };
    /// One "diff --git" section of the patch.
    struct Section {
        QByteArray bytes; // at most the limit
        qint64 size = 0;  // every byte
    };

    /// Sections are kept up to `sectionLimit` bytes each.
    explicit GitPatchSplitter(qint64 sectionLimit);

    /// For a diff that ignores whitespace, where git prints no section for a file whose changes
    /// it ignores: a record may then have none. A section counts as a record's only when its
    /// header names the record's new path exactly (the diff must use the prefixes "a/" and "b/")
    /// and its index line, if any, starts from the record's source object.
    void setSectionsOptional(bool optional) { m_sectionsOptional = optional; }

    void feed(const char *data, qsizetype size);
    /// Ends the stream; false when the sections cannot be matched to the records one for one (or,
    /// with optional sections, each to a record in order).
    bool finish();

    const QList<Record> &records() const { return m_records; }
    /// True once every raw record has arrived: git writes them all before the first patch.
    bool hasAllRecords() const { return m_inPatch; }
    const QList<Section> &sections() const { return m_sections; }
    /// Appends the record's sections to `patch` while it stays within `limit` bytes; `size` counts
    /// every byte of them.
    void appendPatch(const Record &record, QByteArray &patch, qint64 &size, qint64 limit) const;
    /// Frees the bytes of the record's sections, which appendPatch no longer gives (their sizes stay):
    /// the sections of a large review need not live beside the texts made of them.
    void releaseSections(const Record &record);

private:
    void feedRaw();
    void feedPatch();
    void appendToSection(const char *data, qsizetype size);

    qint64 m_limit = 0;
    bool m_inPatch = false;
    bool m_atLineStart = true;
    bool m_malformed = false;
    bool m_sectionsOptional = false;
    int m_pathsWanted = 0; // paths still to come for the last record
    QByteArray m_pending;
    QList<Record> m_records;
    QList<Section> m_sections;
};
