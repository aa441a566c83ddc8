#pragma once

#include <QDateTime>
#include <compare>

/// A point in time as seconds since 2001-01-01 00:00:00 UTC, at full double precision, so that
/// stored instants read back exactly (QDateTime keeps only milliseconds).
class Timestamp {
public:
    /// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
    static constexpr double referenceDateUnixSeconds = 978307200.0;

    constexpr Timestamp() = default;
    constexpr explicit Timestamp(double secondsSinceReferenceDate)
        : m_seconds(secondsSinceReferenceDate) {}

    /// The current time, with the system clock's full resolution.
    static Timestamp now();
    /// The instant of the date-time (millisecond resolution).
    static Timestamp fromDateTime(const QDateTime &dateTime);

    constexpr double secondsSinceReferenceDate() const { return m_seconds; }
    /// The instant in UTC, rounded to milliseconds, for display.
    QDateTime toDateTime() const;

    constexpr bool operator==(const Timestamp &) const = default;
    constexpr auto operator<=>(const Timestamp &) const = default;

private:
    double m_seconds = 0;
};
