// The local date and time, as the system reads it for the decoder's year and for the time of
// calls that bring none. Tests and the command line's --year put a fixed clock in its place.
#pragma once

#include <cstdint>

// Local calendar time, the fields the system uses (as GetLocalTime gives them).
struct CLocalTime {
    std::uint16_t wYear = 0;
    std::uint16_t wMonth = 0;
    std::uint16_t wDay = 0;
    std::uint16_t wHour = 0;
    std::uint16_t wMinute = 0;
    std::uint16_t wSecond = 0;
};

class CClock {
public:
    virtual ~CClock() = default;
    virtual CLocalTime Now() const = 0;
    // The year of Now(), for the decoder's date text; a clock that knows it without reading the
    // time tells it straight.
    virtual std::uint16_t Year() const { return Now().wYear; }

    // The machine's own clock in local time.
    static const CClock& System();
};

// A clock that always tells the time it was given.
class CFixedClock : public CClock {
public:
    explicit CFixedClock(const CLocalTime& time) : m_time(time) {}
    CLocalTime Now() const override { return m_time; }
    void Set(const CLocalTime& time) { m_time = time; }

private:
    CLocalTime m_time;
};

// The machine's clock with the year replaced, so that decoding is reproducible.
class CFixedYearClock : public CClock {
public:
    explicit CFixedYearClock(std::uint16_t year, const CClock& base = CClock::System())
        : m_year(year), m_base(base) {}
    CLocalTime Now() const override;
    std::uint16_t Year() const override { return m_year; }

private:
    std::uint16_t m_year;
    const CClock& m_base;
};
