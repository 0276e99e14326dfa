// The application profile in the registry (SystemProfile.h). Each call opens the key anew, so
// that a read sees what another program wrote meanwhile.
#include "platform/SystemProfile.h"

#include "platform/win32/WideText.h"

#include <vector>

// The profile's own names, not the Win32 macros for the old INI functions.
#undef GetProfileString
#undef WriteProfileString

namespace {

// Each section is a subkey of the application's key and each entry a string value in it. The
// methods share only the key path built in the constructor; every handle is closed in the call
// that opened it.
class CRegistryProfile : public CProfile {
public:
    explicit CRegistryProfile(const std::string& applicationName)
        : m_key(L"Software\\" + Utf8ToWide(applicationName)) {}

    // The default comes back when the section or entry is absent, when the value is not a string,
    // or when either query fails. An entry stored as empty text gives the empty text, not the
    // default.
    std::string GetProfileString(const std::string& section, const std::string& entry,
                                 const std::string& defaultValue) const override {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, KeyOf(section).c_str(), 0, KEY_QUERY_VALUE, &key) !=
            ERROR_SUCCESS) {
            return defaultValue;
        }
        const std::wstring name = Utf8ToWide(entry);
        DWORD type = 0;
        DWORD size = 0;
        std::string value = defaultValue;
        // Without a buffer this query only tells the type and the size in bytes, which the second
        // one needs. REG_EXPAND_SZ text is returned with its %variables% unexpanded.
        if (::RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) ==
                ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ)) {
            // Registry text may be stored without a terminator, hence one element more: a bare
            // "abc" is 6 bytes, which gives 4 elements, the last staying zero.
            std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
            DWORD got = static_cast<DWORD>(text.size() * sizeof(wchar_t));
            if (::RegQueryValueExW(key, name.c_str(), nullptr, &type,
                                   reinterpret_cast<BYTE*>(text.data()), &got) == ERROR_SUCCESS) {
                // The stored terminator is not part of the text, nor is anything behind one.
                value = WideToUtf8(std::wstring(text.data()));
            }
        }
        ::RegCloseKey(key);
        return value;
    }

    bool WriteProfileString(const std::string& section, const std::string& entry,
                            const std::string& value) override {
        HKEY key = nullptr;
        // Opens the section's key or creates it along with missing parent keys, so a first write
        // needs no preparation.
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, KeyOf(section).c_str(), 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
            return false;
        }
        const std::wstring text = Utf8ToWide(value);
        // The size is in bytes and must count the terminator: 4 characters make (4 + 1) * 2 = 10.
        const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
        const LONG result = ::RegSetValueExW(key, Utf8ToWide(entry).c_str(), 0, REG_SZ,
                                             reinterpret_cast<const BYTE*>(text.c_str()), bytes);
        ::RegCloseKey(key);
        return result == ERROR_SUCCESS;
    }

    bool RemoveProfileEntry(const std::string& section, const std::string& entry) override {
        HKEY key = nullptr;
        const LONG opened =
            ::RegOpenKeyExW(HKEY_CURRENT_USER, KeyOf(section).c_str(), 0, KEY_SET_VALUE, &key);
        if (opened == ERROR_FILE_NOT_FOUND) {
            return true; // no section: no entry either
        }
        if (opened != ERROR_SUCCESS) {
            return false;
        }
        const LONG result = ::RegDeleteValueW(key, Utf8ToWide(entry).c_str());
        ::RegCloseKey(key);
        // An entry that is already gone counts as removed, so removing it twice succeeds.
        return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
    }

    std::string Location() const override {
        return "the registry key HKEY_CURRENT_USER\\" + WideToUtf8(m_key);
    }

private:
    std::wstring KeyOf(const std::string& section) const {
        // Application App and section Port give Software\App\Port, relative to HKEY_CURRENT_USER.
        return m_key + L"\\" + Utf8ToWide(section);
    }

    std::wstring m_key;
};

} // namespace

std::unique_ptr<CProfile> OpenSystemProfile(const std::string& applicationName) {
    return std::make_unique<CRegistryProfile>(applicationName);
}
