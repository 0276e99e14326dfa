// A pseudo-terminal that stands in for a serial line: a program opens its slave path as its
// port, and the bytes written here (to the master) are what it reads.
#pragma once

#include "platform/CWritableLine.h"

#include <memory>
#include <string>

class CPseudoTerminal : public CWritableLine {
public:
    // What making one failed at, with the error number.
    struct CFailure {
        enum class EStep { Make, Name } step = EStep::Make;
        int error = 0;
    };

    // The path that a reader opens as its line.
    virtual const std::string& SlavePath() const = 0;

    // True while some program has the slave open.
    virtual bool HasReader() const = 0;
};

// A new pseudo-terminal; null on failure, described in failure.
std::unique_ptr<CPseudoTerminal> MakePseudoTerminal(CPseudoTerminal::CFailure& failure);
