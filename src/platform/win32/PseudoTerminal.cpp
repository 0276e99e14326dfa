// Windows has no pseudo-terminals: a simulated line plays into a serial port (a null-modem
// pair such as com0com) instead.
#include "platform/CPseudoTerminal.h"

#include <cerrno>

std::unique_ptr<CPseudoTerminal> MakePseudoTerminal(CPseudoTerminal::CFailure& failure) {
    failure.step = CPseudoTerminal::CFailure::EStep::Make;
    failure.error = ENOSYS;
    return nullptr;
}
