/*
 * The date and time come from the base clock; only the year is replaced.
 */
#include "platform/CClock.h"

CLocalTime CFixedYearClock::Now() const {
    CLocalTime t = m_base.Now();
    t.wYear = m_year;
    return t;
}
