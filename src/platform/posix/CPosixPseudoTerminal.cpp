#include "platform/CPseudoTerminal.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace {

// A Unix98 pseudo-terminal, written through its master.
class CPosixPseudoTerminal final : public CPseudoTerminal {
public:
    CPosixPseudoTerminal(int master, std::string slavePath)
        : m_master(master), m_slavePath(std::move(slavePath)) {}
    ~CPosixPseudoTerminal() override { ::close(m_master); }
    CPosixPseudoTerminal(const CPosixPseudoTerminal&) = delete;
    CPosixPseudoTerminal& operator=(const CPosixPseudoTerminal&) = delete;

    int WriteByte(std::uint8_t byte) override {
        return ::write(m_master, &byte, 1) == 1 ? 0 : errno;
    }
    void Drain() override { ::tcdrain(m_master); }

    const std::string& SlavePath() const override { return m_slavePath; }

    // The master reports a hang-up while no one has the slave open.
    bool HasReader() const override {
        pollfd p{m_master, 0, 0};
        return ::poll(&p, 1, 0) == 0 || (p.revents & POLLHUP) == 0;
    }

private:
    int m_master;
    std::string m_slavePath;
};

} // namespace

std::unique_ptr<CPseudoTerminal> MakePseudoTerminal(CPseudoTerminal::CFailure& failure) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    const auto fail = [master, &failure](CPseudoTerminal::CFailure::EStep step) {
        failure = {step, errno};
        if (master >= 0) {
            ::close(master);
        }
        return nullptr;
    };
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        return fail(CPseudoTerminal::CFailure::EStep::Make);
    }
    char name[256] = {};
    if (::ptsname_r(master, name, sizeof name) != 0) {
        return fail(CPseudoTerminal::CFailure::EStep::Name);
    }
    // A master reports the hang-up of its slave only once the slave has been open: open and
    // close it, so that HasReader tells when a reader comes.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave >= 0) {
        ::close(slave);
    }
    return std::make_unique<CPosixPseudoTerminal>(master, name);
}
