// The application profile kept in an INI file that the desktop program's QSettings shares: read
// without a lock (the file is only ever replaced whole), written under QSettings' own lock file
// "<file>.lock" and replaced atomically, so that both stores may write at the same moment and
// neither loses the other's entries. Each call reads the file anew.
#pragma once

#include "platform/CProfile.h"

#include <chrono>
#include <string>

class CIniFileProfile : public CProfile {
public:
    // path: the INI file (UTF-8 or native bytes). lockWait: how long a write waits for a lock
    // that someone else holds before it gives up.
    explicit CIniFileProfile(std::string path,
                             std::chrono::milliseconds lockWait = std::chrono::seconds(5));

    std::string GetProfileString(const std::string& section, const std::string& entry,
                                 const std::string& defaultValue) const override;
    bool WriteProfileString(const std::string& section, const std::string& entry,
                            const std::string& value) override;
    bool RemoveProfileEntry(const std::string& section, const std::string& entry) override;

    std::string Location() const override { return m_path; }

private:
    std::string m_path;
    std::chrono::milliseconds m_lockWait;
};
