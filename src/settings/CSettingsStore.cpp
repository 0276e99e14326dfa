/*
 * Each call builds its own QSettings object from the location and format that the constructor
 * fixes, so those two members are the only state the calls share. A section and an entry are
 * joined into one key, built the same way for reads, writes and removals. Strings are UTF-8
 * outside and QString inside.
 */
#include "settings/CSettingsStore.h"

#include <QStandardPaths>
#include <QStringList>
#include <QVariant>

namespace {

// QSettings takes the slash as its group separator: "Settings" and "COM port" give "Settings/COM
// port".
QString KeyOf(const std::string& section, const std::string& entry) {
    return QString::fromStdString(section) + u'/' + QString::fromStdString(entry);
}

} // namespace

CSettingsStore::CSettingsStore(const std::string& applicationName) {
    const QString name = QString::fromStdString(applicationName);
#ifdef _WIN32
    m_location = "HKEY_CURRENT_USER\\Software\\" + name;
    m_format = QSettings::NativeFormat;
#else
    m_location = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' +
                 name + u'/' + name + ".ini";
    m_format = QSettings::IniFormat;
#endif
}

std::string CSettingsStore::GetProfileString(const std::string& section, const std::string& entry,
                                             const std::string& defaultValue) const {
    const QSettings settings(m_location, m_format);
    const QVariant value = settings.value(KeyOf(section, entry));
    // The stored type decides. An absent key gives an invalid QVariant and so the default, while a
    // stored empty text is still a QString and comes back empty.
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().toStdString();
    case QMetaType::QStringList:
        // An unquoted value with commas, typed into the file by hand, reads as a list.
        return value.toStringList().join(u',').toStdString();
    default:
        // Absent, or something else than text: not a value this store wrote.
        return defaultValue;
    }
}

bool CSettingsStore::WriteProfileString(const std::string& section, const std::string& entry,
                                        const std::string& value) {
    QSettings settings(m_location, m_format);
    settings.setValue(KeyOf(section, entry), QString::fromStdString(value));
    // Forces the write now, so that the status read next already covers it.
    settings.sync();
    return settings.status() != QSettings::AccessError;
}

bool CSettingsStore::RemoveProfileEntry(const std::string& section, const std::string& entry) {
    QSettings settings(m_location, m_format);
    // Removing an absent key changes nothing and still counts as success.
    settings.remove(KeyOf(section, entry));
    settings.sync();
    return settings.status() != QSettings::AccessError;
}

std::string CSettingsStore::Location() const {
    return m_location.toStdString();
}
