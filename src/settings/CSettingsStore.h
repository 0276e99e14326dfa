// The per-user settings store: the application profile (CProfile) kept by QSettings, named after
// the application. On Linux it is the INI file $XDG_CONFIG_HOME/<name>/<name>.ini (by default
// ~/.config/ringtrace/ringtrace.ini), with values as UTF-8 text; on Windows it is the registry
// key HKEY_CURRENT_USER\Software\<name>. Sections are INI groups (registry subkeys).
//
// Reads that fail give the caller's default; a write that cannot reach the store is reported by
// its result only (the program ignores it, the command line says so). Every call opens the
// store anew, so a read sees what another process (ringtrace-cli, a second program) wrote
// meanwhile, and a write reaches the disk before it returns, merged key by key with the other
// processes' changes.
#pragma once

#include "platform/CProfile.h"

#include <QSettings>

#include <string>

class CSettingsStore : public CProfile {
public:
    // applicationName: UTF-8, the executable's name without its extension.
    explicit CSettingsStore(const std::string& applicationName);

    // Sections, entries and values are UTF-8 (log paths: native paths).
    std::string GetProfileString(const std::string& section, const std::string& entry,
                                 const std::string& defaultValue) const override;
    bool WriteProfileString(const std::string& section, const std::string& entry,
                            const std::string& value) override;
    bool RemoveProfileEntry(const std::string& section, const std::string& entry) override;

    // Where the store lives: the INI file's path, or the registry key.
    std::string Location() const override;

private:
    QString m_location;
    QSettings::Format m_format;
};
