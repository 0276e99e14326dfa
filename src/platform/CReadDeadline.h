// When a timed read from the serial line ends, by the rules of CReadTimeouts. Pure: it is told
// the times and never reads a clock, so the device's read and the tests share one rule.
#pragma once

#include "platform/CReadTimeouts.h"
#include "platform/CSerialDevice.h"

#include <chrono>
#include <cstddef>
#include <optional>

class CReadDeadline {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    CReadDeadline(const CReadTimeouts& timeouts, std::size_t requested, TimePoint start);

    // The moment the read ends unless a byte comes first, after got bytes of which the last
    // arrived at lastArrival (not looked at while got is 0); nullopt when only bytes end it.
    std::optional<TimePoint> Next(std::size_t got, TimePoint lastArrival) const;

    // The rule that ends the read at now (Full, Interval or Total), or nullopt while it goes on.
    std::optional<EReadEnd> EndAt(TimePoint now, std::size_t got, TimePoint lastArrival) const;

private:
    std::optional<TimePoint> IntervalEnd(std::size_t got, TimePoint lastArrival) const;

    CReadTimeouts m_timeouts;
    std::size_t m_requested;
    std::optional<TimePoint> m_totalEnd;
};
