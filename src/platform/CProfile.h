// The application profile: named string values in sections, per user. The settings layer
// implements it over the platform's store; the core reads "COM port" and the "Ports" table
// through it, and tests use CMemoryProfile.
#pragma once

#include <map>
#include <string>
#include <utility>

class CProfile {
public:
    virtual ~CProfile() = default;

    // The stored value, or defaultValue when there is none or the store cannot be read.
    virtual std::string GetProfileString(const std::string& section, const std::string& entry,
                                         const std::string& defaultValue) const = 0;

    // Stores a value; false when the store refused it (callers may ignore that).
    virtual bool WriteProfileString(const std::string& section, const std::string& entry,
                                    const std::string& value) = 0;

    // Removes a value; false when the store refused it.
    virtual bool RemoveProfileEntry(const std::string& section, const std::string& entry) = 0;

    // Where the values are kept, as a message names it: a store with a place of its own (a
    // file) names that place.
    virtual std::string Location() const { return "the settings store"; }
};

// A profile held in memory only.
class CMemoryProfile : public CProfile {
public:
    std::string GetProfileString(const std::string& section, const std::string& entry,
                                 const std::string& defaultValue) const override {
        const auto it = m_values.find({section, entry});
        return it == m_values.end() ? defaultValue : it->second;
    }
    bool WriteProfileString(const std::string& section, const std::string& entry,
                            const std::string& value) override {
        m_values[{section, entry}] = value;
        return true;
    }
    bool RemoveProfileEntry(const std::string& section, const std::string& entry) override {
        m_values.erase({section, entry});
        return true;
    }

private:
    std::map<std::pair<std::string, std::string>, std::string> m_values;
};
