#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

/// How well a typed query finds a file path: the query's letters in order, anywhere in the path,
/// case-insensitively (spaces in the query are ignored). Letters at the start of a path segment
/// or a word ("rcsr" in "packages/runtime-core/src/renderer.ts"), runs of consecutive letters and
/// letters in the file name score higher; gaps cost a little. Of every way the letters can be
/// placed the best-scoring one is kept.
struct FuzzyPathMatch {
    int score = 0;
    /// Where the query's letters matched in the path, ascending UTF-16 offsets.
    QList<int> positions;

    /// The best placement of the query's letters in the path; none when they are not all there in
    /// order. An empty query matches every path with score 0 and no positions.
    static std::optional<FuzzyPathMatch> match(QStringView path, QStringView query);

    bool operator==(const FuzzyPathMatch &) const = default;
};
