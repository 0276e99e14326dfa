/*
 * Works out when a timed read must stop and why. The total limit is fixed at construction, while
 * the interval limit moves with the last arrival, so callers pass the current count and arrival
 * time on each call.
 */
#include "platform/CReadDeadline.h"

CReadDeadline::CReadDeadline(const CReadTimeouts& timeouts, std::size_t requested, TimePoint start)
    : m_timeouts(timeouts), m_requested(requested) {
    // With multiplier 10, constant 50 and 8 requested, the limit falls 130 ms after start; with
    // both zero there is no total limit.
    if (timeouts.multiplier != 0 || timeouts.constant != 0) {
        const auto total =
            std::chrono::milliseconds(timeouts.multiplier) * static_cast<std::int64_t>(requested) +
            std::chrono::milliseconds(timeouts.constant);
        m_totalEnd = start + total;
    }
}

std::optional<CReadDeadline::TimePoint> CReadDeadline::IntervalEnd(std::size_t got,
                                                                   TimePoint lastArrival) const {
    // The interval runs only after something has arrived, so a silent line never ends a read this
    // way.
    if (m_timeouts.interval == 0 || got == 0) {
        return std::nullopt;
    }
    return lastArrival + std::chrono::milliseconds(m_timeouts.interval);
}

std::optional<CReadDeadline::TimePoint> CReadDeadline::Next(std::size_t got,
                                                            TimePoint lastArrival) const {
    const auto interval = IntervalEnd(got, lastArrival);
    if (interval && m_totalEnd) {
        return std::min(*interval, *m_totalEnd);
    }
    return interval ? interval : m_totalEnd;
}

std::optional<EReadEnd> CReadDeadline::EndAt(TimePoint now, std::size_t got,
                                             TimePoint lastArrival) const {
    // Tested before the clock, so a read that filled up late still counts as Full.
    if (got >= m_requested) {
        return EReadEnd::Full;
    }
    const auto interval = IntervalEnd(got, lastArrival);
    const bool intervalPassed = interval && now >= *interval;
    const bool totalPassed = m_totalEnd && now >= *m_totalEnd;
    // A late check can find both limits passed; the earlier one is reported, and a tie goes to
    // Interval.
    if (intervalPassed && totalPassed) {
        return *interval <= *m_totalEnd ? EReadEnd::Interval : EReadEnd::Total;
    }
    if (intervalPassed) {
        return EReadEnd::Interval;
    }
    if (totalPassed) {
        return EReadEnd::Total;
    }
    return std::nullopt;
}
