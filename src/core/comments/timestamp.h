#pragma once

// A Qt header first: moc, reading the headers of QObject classes that include this one, cannot
// parse <compare> on its own.
#include <QtGlobal>
#include <compare>

/// A point in time as seconds since 2001-01-01 00:00:00 UTC, at full double precision, so that
/// stored instants read back exactly (QDateTime keeps only milliseconds).
class Timestamp {
public:
    /// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
    static constexpr double referenceDateUnixSeconds = 978307200.0;

    constexpr Timestamp() = default;
    constexpr explicit Timestamp(double secondsSinceReferenceDate)
        : m_seconds(secondsSinceReferenceDate)
    {
    }

    /// The current time, with the system clock's full resolution.
    static Timestamp now();

    constexpr double secondsSinceReferenceDate() const { return m_seconds; }

    constexpr bool operator==(const Timestamp &) const = default;
    constexpr auto operator<=>(const Timestamp &) const = default;

private:
    double m_seconds = 0;
};
