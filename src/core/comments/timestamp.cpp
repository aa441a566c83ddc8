#include "timestamp.h"

#include <chrono>
#include <cmath>

Timestamp Timestamp::now() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const double unixSeconds = std::chrono::duration<double>(sinceEpoch).count();
    return Timestamp(unixSeconds - referenceDateUnixSeconds);
}

Timestamp Timestamp::fromDateTime(const QDateTime &dateTime) {
    return Timestamp(double(dateTime.toMSecsSinceEpoch()) / 1000.0 - referenceDateUnixSeconds);
}

QDateTime Timestamp::toDateTime() const {
    const double unixMilliseconds = std::round((m_seconds + referenceDateUnixSeconds) * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(qint64(unixMilliseconds), Qt::UTC);
}
