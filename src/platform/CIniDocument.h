// The text of a settings file in the INI dialect of QSettings (IniFormat): the desktop program
// keeps its profile there through QSettings and the command line through CIniFileProfile, so
// both read and write one file the same way. Reading follows QSettings' rules (escaped keys,
// [General] and [%General], quoting and escapes, "@@", comma lists joined with ','); an edit
// changes only the lines of the entry it touches and adds new entries and sections where
// QSettings, which keeps them sorted, would place them. Everything else in the file stays as
// it is, byte for byte.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

class CIniDocument {
public:
    explicit CIniDocument(std::string text = {});

    const std::string& Text() const { return m_text; }

    // Sections, entries and values are UTF-8. The value of an entry as the desktop program
    // reads it; nullopt when there is none or it holds something else than text.
    std::optional<std::string> Value(const std::string& section, const std::string& entry) const;

    // An edit that would not read back as asked, or would change another entry (a file broken
    // by hand, with a quote left open, say), is not made: false, and the text stays as it was.
    // Bytes that are not UTF-8 are stored as U+FFFD, as QSettings stores them.
    bool SetValue(const std::string& section, const std::string& entry, const std::string& value);
    bool Remove(const std::string& section, const std::string& entry);

    // The forms QSettings writes: a key (or a section's name) and a text value.
    static std::string EscapedKey(const std::u16string& key);
    static std::string EscapedValue(const std::string& value);

private:
    enum class EKind { Header, Entry };
    struct SLine {
        EKind kind;
        std::u16string section; // the section the line opens or belongs to ("" before any)
        std::u16string key;     // an entry's key within its section
        std::size_t begin;      // the line's first byte
        std::size_t end;        // one past its last byte (its line break excluded)
        std::size_t equals;     // an entry's '='
    };

    void Parse();
    std::map<std::u16string, std::optional<std::string>> Entries() const;
    std::optional<std::string> ValueOf(const SLine& line) const;
    bool Commit(const std::string& before,
                const std::map<std::u16string, std::optional<std::string>>& expected);
    std::u16string FullKey(const SLine& line) const;
    std::vector<std::size_t> EntriesOf(const std::u16string& fullKey) const;
    void RemoveLines(const std::vector<std::size_t>& lines);
    void RemoveEmptySections(const std::u16string& section);
    void Insert(const std::u16string& section, const std::u16string& key, const std::string& line);
    std::size_t LineStart(std::size_t at) const;
    std::size_t NextLineStart(std::size_t at) const;

    std::string m_text;
    std::vector<SLine> m_lines;
};
