/*
 * Reads the system clock as fractional Unix seconds, then rebases them to the 2001 epoch.
 */
#include "timestamp.h"

#include <chrono>

Timestamp Timestamp::now()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const double unixSeconds = std::chrono::duration<double>(sinceEpoch).count();
    return Timestamp(unixSeconds - referenceDateUnixSeconds);
}
