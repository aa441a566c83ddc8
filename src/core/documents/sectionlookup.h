#pragma once

#include <QDir>
#include <QList>
#include <QString>
#include <algorithm>
#include <iterator>
#include <optional>

/// The section lookups both review documents share; their sections differ, their ordering does not.
namespace SectionLookup {

/// The section whose lines run from its header line to its end line and contain the 1-based line.
template <typename Section> std::optional<Section> containing(const QList<Section> &sections, int line)
{
    // Sections are ordered by header line: find the last one starting at or before the line.
    const auto after = std::upper_bound(sections.cbegin(), sections.cend(), line,
                                        [](int wanted, const Section &s) { return wanted < s.headerLine; });
    if (after == sections.cbegin())
        return std::nullopt;
    const Section &candidate = *std::prev(after);
    if (candidate.endLine < line)
        return std::nullopt;
    return candidate;
}

/// The first section whose file has the same standardised location as the URL.
template <typename Section> std::optional<Section> forUrl(const QList<Section> &sections, const QString &url)
{
    const QString wanted = QDir::cleanPath(url);
    for (const Section &s : sections) {
        if (QDir::cleanPath(s.file.url) == wanted)
            return s;
    }
    return std::nullopt;
}

} // namespace SectionLookup
