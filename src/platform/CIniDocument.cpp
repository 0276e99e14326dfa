/*
 * Keeps an INI text as it stands and edits it in place, reading and writing values the way
 * QSettings does. Parse splits the text into headers and entries that hold offsets into m_text, so
 * after an edit the offsets behind it are stale until Parse runs again. SetValue and Remove work
 * out beforehand which entries the edited text should give, then edit, parse and let Commit
 * compare; on a mismatch the old text comes back. Keys are compared as UTF-16 full keys, section
 * and key joined by '/', while values go in and out as UTF-8.
 */
#include "platform/CIniDocument.h"

#include "platform/Cp1251.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char16_t kReplacement = 0xFFFD;

bool IsHex(char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

// Expects a digit that IsHex accepts. Setting bit 0x20 folds capitals to small letters, so 'F' and
// 'f' both give 15.
unsigned HexValue(char ch) {
    if (ch >= '0' && ch <= '9') {
        return static_cast<unsigned>(ch - '0');
    }
    return static_cast<unsigned>((ch | 0x20) - 'a' + 10);
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // NextCodePoint moves i on; the loop has no step of its own.
        const char32_t cp = cp1251::NextCodePoint(text, i);
        if (cp >= 0x10000) {
            // Code points above the 16-bit range become a surrogate pair: U+1F600 leaves 0xF600,
            // whose top bits 0x3D give 0xD83D and whose low ten bits 0x200 give 0xDE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

// Picks the length by the size of the code point and spreads its bits, six to each following byte:
// U+0416 becomes D0 96.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A surrogate without its partner becomes U+FFFD, as Qt converts it.
std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            // The pair used two units; the loop's own step passes the first, this one the second.
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

bool StartsWith(std::u16string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (text[i] != static_cast<char16_t>(prefix[i])) {
            return false;
        }
    }
    return true;
}

// Only the first text is folded, and only its ASCII letters, so the second must be given in small
// letters.
bool EqualsNoCase(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() &&
           std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a | 0x20) : a) == b;
           });
}

// "a//b/" is "a/b": the key as QSettings looks it up.
std::u16string NormalizedKey(std::u16string_view key) {
    std::u16string out;
    std::size_t i = 0;
    while (i < key.size()) {
        while (i < key.size() && key[i] == u'/') {
            ++i;
        }
        const std::size_t start = i;
        while (i < key.size() && key[i] != u'/') {
            ++i;
        }
        if (i > start) {
            if (!out.empty()) {
                out += u'/';
            }
            out += key.substr(start, i - start);
        }
    }
    return out;
}

// A key or a section's name as written in the file: '\' for '/', %XX and %UXXXX escapes.
std::u16string UnescapedKey(std::string_view raw) {
    const std::u16string text = Utf8ToUtf16(raw);
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const char16_t ch = text[i];
        if (ch == u'\\') {
            out += u'/';
            ++i;
            continue;
        }
        // A '%' as the last character has nothing to escape and stands for itself.
        if (ch != u'%' || i + 1 == text.size()) {
            out += ch;
            ++i;
            continue;
        }
        std::size_t first = i + 1;
        std::size_t digits = 2;
        if (text[first] == u'U') {
            ++first;
            digits = 4;
        }
        bool ok = first + digits <= text.size();
        unsigned value = 0;
        for (std::size_t k = 0; ok && k < digits; ++k) {
            const char16_t d = text[first + k];
            // The range check comes before the cast: U+0141 cut down to a char would pass for 'A'.
            ok = d < 0x80 && IsHex(static_cast<char>(d));
            value = value * 16 + (ok ? HexValue(static_cast<char>(d)) : 0);
        }
        // A broken escape keeps its '%' and the reading goes on right behind it, so "%zz" stays
        // "%zz". A good one such as "%20" gives a space and "%U0416" gives U+0416.
        if (!ok) {
            out += u'%';
            ++i;
            continue;
        }
        out += static_cast<char16_t>(value);
        i = first + digits;
    }
    return out;
}

// A value as QSettings reads it: a text, or a list where unquoted commas separate items.
struct SRawValue {
    bool isList = false;
    std::vector<std::u16string> items;
    std::u16string text;
};

bool NamedEscape(char code, char16_t& unit) {
    static constexpr std::pair<char, char16_t> kCodes[] = {
        {'a', u'\a'}, {'b', u'\b'}, {'f', u'\f'}, {'n', u'\n'},  {'r', u'\r'},  {'t', u'\t'},
        {'v', u'\v'}, {'"', u'"'},  {'?', u'?'},  {'\'', u'\''}, {'\\', u'\\'},
    };
    for (const auto& [c, u] : kCodes) {
        if (c == code) {
            unit = u;
            return true;
        }
    }
    return false;
}

// Reads the raw text after '=' in one pass, resolving escapes and quotes and cutting the text into
// items at unquoted commas. The result is a list as soon as one such comma is seen, even when an
// item is empty: "a," gives the items "a" and "". Raw text between the special characters is
// UTF-8, while an escape adds one UTF-16 unit.
SRawValue UnescapedValue(std::string_view s) {
    SRawValue out;
    std::u16string current;
    bool inQuotes = false;
    bool quoted = false;
    // Spaces at the end of an unquoted item go, but none that came from an escape.
    bool chopAtEnd = true;
    std::size_t chopLimit = 0;
    std::size_t i = 0;
    const std::size_t n = s.size();
    const auto skipSpaces = [&] {
        while (i < n && (s[i] == ' ' || s[i] == '\t')) {
            ++i;
        }
        // Whatever stands in current now is out of reach of chop, which removes only spaces added
        // after this point.
        chopLimit = current.size();
    };
    const auto chop = [&] {
        while (current.size() > chopLimit && (current.back() == u' ' || current.back() == u'\t')) {
            current.pop_back();
        }
    };
    skipSpaces();
    while (i < n) {
        const char ch = s[i];
        if (ch == '\\') {
            ++i;
            if (i >= n) {
                // A backslash as the very last character adds nothing, but spaces before it are
                // kept.
                chopAtEnd = false;
                break;
            }
            const char code = s[i++];
            char16_t unit = 0;
            if (NamedEscape(code, unit)) {
                current += unit;
                chopLimit = current.size();
                continue;
            }
            const bool hex = code == 'x';
            // A hex escape needs at least one digit after the 'x'; an octal one has its first
            // digit in code already. Both then take as many digits as follow: "\101" runs 1, 8, 65
            // and gives 'A', while "\x410" is the single unit 0x410. That greed is why
            // EscapedValue also escapes a digit that follows a numeric escape.
            if ((hex && i < n && IsHex(s[i])) || (code >= '0' && code <= '7')) {
                unsigned value = hex ? 0 : static_cast<unsigned>(code - '0');
                while (i < n && (hex ? IsHex(s[i]) : (s[i] >= '0' && s[i] <= '7'))) {
                    value = hex ? value * 16 + HexValue(s[i]) : value * 8 + unsigned(s[i] - '0');
                    ++i;
                }
                // Longer numbers keep only their low 16 bits: "\x12345" gives 0x2345.
                current += static_cast<char16_t>(value & 0xFFFF);
                if (i >= n) {
                    chopAtEnd = false;
                    break;
                }
                chopLimit = current.size();
                continue;
            }
            if (hex && i >= n) {
                chopAtEnd = false;
                break;
            }
            // What gets here is a backslash before a line break, which joins the two lines, or an
            // unknown escape, which is dropped with its letter: "\q" adds nothing.
            if ((code == '\n' || code == '\r') && i < n && (s[i] == '\n' || s[i] == '\r') &&
                s[i] != code) {
                ++i; // a line break of two characters after the backslash
            }
            chopLimit = current.size();
            continue;
        }
        if (ch == '"') {
            ++i;
            // Holds until the next separating comma and turns off the trimming of the whole item,
            // so that spaces inside the quotes survive.
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                // Spaces between a closing quote and what follows are not part of the value.
                skipSpaces();
            }
            continue;
        }
        if (ch == ',' && !inQuotes) {
            if (!quoted) {
                chop();
            }
            out.isList = true;
            out.items.push_back(std::move(current));
            // A moved-from string has no promised content, so it is emptied before the next item;
            // skipSpaces then sets chopLimit back to 0.
            current.clear();
            quoted = false;
            ++i;
            skipSpaces();
            continue;
        }
        // The character at i is taken unseen, since it may be a comma inside quotes; so each round
        // moves on by at least one. The run ends only at ASCII characters and thus does not split
        // a UTF-8 sequence.
        std::size_t j = i + 1;
        while (j < n && s[j] != '\\' && s[j] != '"' && s[j] != ',') {
            ++j;
        }
        current += Utf8ToUtf16(s.substr(i, j - i));
        i = j;
    }
    if (chopAtEnd && !quoted) {
        chop();
    }
    if (out.isList) {
        // The last item has no comma behind it and is added here.
        out.items.push_back(std::move(current));
    } else {
        out.text = std::move(current);
    }
    return out;
}

// The number of arguments of "@Rect(1 2 3 4)" and its kind, as QSettings splits them.
std::size_t ArgumentCount(std::u16string_view text, std::size_t open) {
    // Each argument ends at a space or at the closing bracket, so counting both gives the number:
    // "@Rect(1 2 3 4)" has three spaces and one bracket, which makes 4.
    return static_cast<std::size_t>(std::count(text.begin() + long(open) + 1, text.end(), u' ') +
                                    std::count(text.begin() + long(open) + 1, text.end(), u')'));
}

// A single value's text, or nullopt when QSettings reads something else out of it.
std::optional<std::u16string> TextOf(std::u16string text) {
    if (StartsWith(text, "@")) {
        // The text begins with '@', so it has a last character. Without a closing bracket none of
        // the typed forms applies and "@Size(1" stays plain text.
        if (text.back() == u')') {
            if (StartsWith(text, "@String(")) {
                // Cuts 8 characters of "@String(" and the bracket: "@String(ab)" has 11
                // characters, and 11 - 9 = 2 are left, "ab".
                return text.substr(8, text.size() - 9);
            }
            if (StartsWith(text, "@ByteArray(") || StartsWith(text, "@Variant(") ||
                StartsWith(text, "@DateTime(") || text == u"@Invalid()" ||
                (StartsWith(text, "@Rect(") && ArgumentCount(text, 5) == 4) ||
                (StartsWith(text, "@Size(") && ArgumentCount(text, 5) == 2) ||
                (StartsWith(text, "@Point(") && ArgumentCount(text, 6) == 2)) {
                return std::nullopt;
            }
        }
        if (StartsWith(text, "@@")) {
            // A doubled '@' is the mark that EscapedValue sets before a text beginning with '@';
            // one of them goes.
            return text.substr(1);
        }
    }
    return text;
}

bool IsSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

// One logical line of the file as QSettings splits it: comments (';' to the end of the line)
// skipped, a backslash or a quoted text carrying the line over a line break.
struct SRawLine {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t equals = std::string::npos;
};

// Finds the next logical line from pos on and moves pos to its end, which is the line break or the
// ';' that closed it; the next call skips that. False only when nothing but blanks and comments is
// left. In "a=1 ; note" the line ends at the ';', so its end still takes in the space before it,
// which reading the value trims.
bool NextLine(const std::string& data, std::size_t& pos, SRawLine& line) {
    const std::size_t n = data.size();
    std::size_t start = pos;
    while (true) {
        while (start < n && IsSpace(data[start])) {
            ++start;
        }
        if (start < n && data[start] == ';') {
            while (start < n && data[start] != '\n' && data[start] != '\r') {
                ++start;
            }
            continue;
        }
        break;
    }
    bool inQuotes = false;
    line.equals = std::string::npos;
    std::size_t i = start;
    while (i < n) {
        const char ch = data[i];
        if (ch == '=') {
            // Only the first '=' outside quotes parts key from value; later ones belong to the
            // value.
            if (!inQuotes && line.equals == std::string::npos) {
                line.equals = i;
            }
        } else if (ch == '\n' || ch == '\r' || ch == ';') {
            if (!inQuotes) {
                break;
            }
        } else if (ch == '\\') {
            // The character after a backslash is passed over, so an escaped quote does not toggle
            // inQuotes and an escaped line break does not end the line.
            if (i + 1 < n) {
                ++i;
                const char next = data[i];
                if (i + 1 < n && ((next == '\n' && data[i + 1] == '\r') ||
                                  (next == '\r' && data[i + 1] == '\n'))) {
                    ++i;
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        }
        ++i;
    }
    pos = i;
    line.start = start;
    line.end = i;
    return i > start;
}

bool IsLineBreak(char ch) {
    return ch == '\n' || ch == '\r';
}

} // namespace

CIniDocument::CIniDocument(std::string text) : m_text(std::move(text)) {
    Parse();
}

// The reverse of UnescapedKey. It works by UTF-16 unit, so a character above U+FFFF becomes two %U
// escapes, which read back as the same pair. A space becomes "%20" and U+0416 becomes "%U0416".
std::string CIniDocument::EscapedKey(const std::u16string& key) {
    std::string out;
    out.reserve(key.size() * 3 / 2);
    for (const char16_t ch : key) {
        if (ch == u'/') {
            out += '\\';
        } else if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') ||
                   (ch >= u'0' && ch <= u'9') || ch == u'_' || ch == u'-' || ch == u'.') {
            out += static_cast<char>(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += kHexDigits[ch / 16];
            out += kHexDigits[ch % 16];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4) {
                out += kHexDigits[(ch >> shift) & 0xF];
            }
        }
    }
    return out;
}

std::string CIniDocument::EscapedValue(const std::string& value) {
    // A text with a NUL is wrapped, one beginning with '@' marked, so that neither reads as
    // another kind of value.
    std::string text = Utf16ToUtf8(Utf8ToUtf16(value));
    if (text.find('\0') != std::string::npos) {
        text = "@String(" + text + ")";
    } else if (!text.empty() && text[0] == '@') {
        text = "@" + text;
    }
    std::string out;
    bool needsQuotes = false;
    // After a numeric escape a hex digit is escaped too, or it would read as part of it.
    bool escapeNextIfDigit = false;
    const auto hexEscape = [&out](unsigned ch) {
        out += "\\x";
        bool digits = false;
        // Goes through the eight hex digits from the top and leaves out leading zeros, but writes
        // the last digit even when it is 0: 0x1F gives "\x1f".
        for (int shift = 28; shift >= 0; shift -= 4) {
            const unsigned d = (ch >> shift) & 0xF;
            if (d != 0 || digits || shift == 0) {
                out += "0123456789abcdef"[d];
                digits = true;
            }
        }
    };
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == ';' || ch == ',' || ch == '=') {
            needsQuotes = true;
        }
        // The flag stays set after this, since the escape just written is numeric too. The byte
        // 0x01 followed by 'a' is written "\x1\x61"; "\x1a" would read back as one character.
        if (escapeNextIfDigit && IsHex(ch)) {
            hexEscape(byte);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case '\0':
            out += "\\0";
            escapeNextIfDigit = true;
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
        case '\\':
            out += '\\';
            out += ch;
            break;
        default:
            if (byte <= 0x1F) {
                hexEscape(byte);
                escapeNextIfDigit = true;
            } else {
                out += ch; // UTF-8 as it stands
            }
        }
    }
    // Unquoted, a ';' would end the line, a ',' would start a list, and spaces at either end would
    // be trimmed. Tabs need no quotes, as they are already written as "\t".
    if (needsQuotes || (!out.empty() && (out.front() == ' ' || out.back() == ' '))) {
        out = '"' + out + '"';
    }
    return out;
}

void CIniDocument::Parse() {
    m_lines.clear();
    // A UTF-8 byte order mark is skipped but stays in m_text, so the offsets count it.
    std::size_t pos = m_text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    std::u16string section;
    SRawLine raw;
    while (NextLine(m_text, pos, raw)) {
        if (m_text[raw.start] == '[') {
            const std::size_t close = m_text.find(']', raw.start);
            // Without a ']' on this line, close is npos or lies beyond the line's end; the name
            // then runs to the end of the line.
            const std::size_t nameEnd = close < raw.end ? close : raw.end;
            std::string_view name(m_text.data() + raw.start + 1, nameEnd - raw.start - 1);
            while (!name.empty() &&
                   (IsSpace(name.front()) || name.front() == '\v' || name.front() == '\f')) {
                name.remove_prefix(1);
            }
            while (!name.empty() &&
                   (IsSpace(name.back()) || name.back() == '\v' || name.back() == '\f')) {
                name.remove_suffix(1);
            }
            // "[General]" in any case stands for the root, whose entries have no section. A
            // section truly called General is written "[%General]", and dropping the '%' gives its
            // name.
            if (EqualsNoCase(name, "general")) {
                section.clear();
            } else if (EqualsNoCase(name, "%general")) {
                section = Utf8ToUtf16(name.substr(1));
            } else {
                section = UnescapedKey(name);
            }
            m_lines.push_back({EKind::Header, section, {}, raw.start, raw.end, raw.end});
        } else if (raw.equals != std::string::npos) {
            // Blanks before '=' are not part of the key: "a = 1" has the key "a".
            std::size_t keyEnd = raw.equals;
            while (keyEnd > raw.start &&
                   (m_text[keyEnd - 1] == ' ' || m_text[keyEnd - 1] == '\t')) {
                --keyEnd;
            }
            m_lines.push_back(
                {EKind::Entry, section,
                 UnescapedKey(std::string_view(m_text).substr(raw.start, keyEnd - raw.start)),
                 raw.start, raw.end, raw.equals});
        }
        // A line without '=' holds no entry; QSettings skips it too.
    }
}

// A root key "a/b" and a key "b" in section "a" give the same full key, so one key can have
// entries under different headers.
std::u16string CIniDocument::FullKey(const SLine& line) const {
    return line.section.empty() ? line.key : line.section + u'/' + line.key;
}

// Indexes into m_lines in ascending order, which Value, SetValue and RemoveLines rely on. They
// hold only until the next Parse.
std::vector<std::size_t> CIniDocument::EntriesOf(const std::u16string& fullKey) const {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == EKind::Entry && FullKey(m_lines[i]) == fullKey) {
            found.push_back(i);
        }
    }
    return found;
}

// No value means either that the key has no entry or that its last entry holds another kind of
// value than text.
std::optional<std::string> CIniDocument::Value(const std::string& section,
                                               const std::string& entry) const {
    const std::vector<std::size_t> found =
        EntriesOf(NormalizedKey(Utf8ToUtf16(section + '/' + entry)));
    if (found.empty()) {
        return std::nullopt;
    }
    return ValueOf(m_lines[found.back()]); // the last one counts, as QSettings reads it
}

std::optional<std::string> CIniDocument::ValueOf(const SLine& line) const {
    SRawValue raw = UnescapedValue(
        std::string_view(m_text).substr(line.equals + 1, line.end - line.equals - 1));
    if (!raw.isList) {
        const auto text = TextOf(std::move(raw.text));
        return text ? std::optional(Utf16ToUtf8(*text)) : std::nullopt;
    }
    // A list reads as text only when none of its items is another kind of value.
    std::u16string joined;
    for (std::size_t i = 0; i < raw.items.size(); ++i) {
        std::u16string& item = raw.items[i];
        if (StartsWith(item, "@")) {
            if (!StartsWith(item, "@@")) {
                return std::nullopt;
            }
            // Each item of a list has its own '@' mark removed, as TextOf does for a single value.
            item.erase(0, 1);
        }
        // Items are joined by a bare comma, so the unquoted "a, b" comes back as "a,b".
        joined += (i == 0 ? u"" : u",") + item;
    }
    return Utf16ToUtf8(joined);
}

std::map<std::u16string, std::optional<std::string>> CIniDocument::Entries() const {
    std::map<std::u16string, std::optional<std::string>> entries;
    for (const SLine& line : m_lines) {
        if (line.kind == EKind::Entry) {
            // Of duplicate keys the last one wins, as in Value. An entry that is no text stays in
            // the map without a value, so Commit notices when an edit loses its key.
            entries[FullKey(line)] = ValueOf(line);
        }
    }
    return entries;
}

// Expects the edited text to be parsed already. True when it reads as exactly the expected
// entries; otherwise the old text is put back and parsed again, so that lines and text agree.
bool CIniDocument::Commit(const std::string& before,
                          const std::map<std::u16string, std::optional<std::string>>& expected) {
    if (Entries() == expected) {
        return true;
    }
    m_text = before;
    Parse();
    return false;
}

std::size_t CIniDocument::LineStart(std::size_t at) const {
    while (at > 0 && !IsLineBreak(m_text[at - 1])) {
        --at;
    }
    return at;
}

// Counts "\r\n" as one break. Without a break ahead it gives the end of the text.
std::size_t CIniDocument::NextLineStart(std::size_t at) const {
    while (at < m_text.size() && !IsLineBreak(m_text[at])) {
        ++at;
    }
    if (at < m_text.size()) {
        at += (m_text[at] == '\r' && at + 1 < m_text.size() && m_text[at + 1] == '\n') ? 2u : 1u;
    }
    return at;
}

// Takes ascending indexes and erases text only; m_lines keeps its old offsets until the caller
// parses. An entry goes with its indentation and its line break.
void CIniDocument::RemoveLines(const std::vector<std::size_t>& lines) {
    // From the last one, so that the offsets of the others hold.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const SLine& line = m_lines[*it];
        const std::size_t from = LineStart(line.begin);
        std::size_t to = line.end;
        while (to < m_text.size() && (m_text[to] == ' ' || m_text[to] == '\t')) {
            ++to;
        }
        if (to == m_text.size() || IsLineBreak(m_text[to])) {
            to = NextLineStart(to);
        } else {
            // In "a=1 ; note" only "a=1 " is erased and "; note" remains.
            to = line.end; // a comment after the entry stays on its own line
        }
        m_text.erase(from, to - from);
    }
}

void CIniDocument::RemoveEmptySections(const std::u16string& section) {
    bool removed = true;
    // Each removal parses anew and changes the indexes, so the search starts over until a pass
    // finds no empty header of this name.
    while (removed) {
        removed = false;
        for (std::size_t h = m_lines.size(); h-- > 0;) {
            if (m_lines[h].kind != EKind::Header || m_lines[h].section != section) {
                continue;
            }
            std::size_t next = h + 1;
            while (next < m_lines.size() && m_lines[next].kind == EKind::Entry) {
                ++next;
            }
            if (next != h + 1) {
                continue;
            }
            // QSettings keeps no section without entries: the header goes with what follows
            // it up to the next section.
            const std::size_t from = LineStart(m_lines[h].begin);
            if (next < m_lines.size()) {
                m_text.erase(from, LineStart(m_lines[next].begin) - from);
            } else {
                m_text.erase(from);
                // With the last section gone, trailing blanks go too and the text ends with a
                // single line break, or is empty.
                const std::size_t last = m_text.find_last_not_of(" \t\r\n");
                m_text.erase(last == std::string::npos ? 0 : last + 1);
                if (!m_text.empty()) {
                    m_text += '\n';
                }
            }
            Parse();
            removed = true;
            break;
        }
    }
}

// Adds the finished line to the section's block, or makes a new block when there is none. It
// changes only the text; the caller must parse afterwards.
void CIniDocument::Insert(const std::u16string& section, const std::u16string& key,
                          const std::string& line) {
    // The section's last block: its header, or the lines before any header for the root.
    std::optional<std::size_t> header;
    bool found = false;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == EKind::Header && m_lines[i].section == section) {
            header = i;
            found = true;
        }
    }
    if (!found && section.empty() && !m_lines.empty() && m_lines.front().kind == EKind::Entry) {
        found = true; // the root's entries before the first header
    }
    if (found) {
        const std::size_t first = header ? *header + 1 : 0;
        std::size_t end = first;
        while (end < m_lines.size() && m_lines[end].kind == EKind::Entry) {
            ++end;
        }
        // QSettings keeps a section's keys sorted: the new one goes before the first greater.
        for (std::size_t i = first; i < end; ++i) {
            if (key < m_lines[i].key) {
                m_text.insert(LineStart(m_lines[i].begin), line + '\n');
                return;
            }
        }
        // With no entries in the block the line goes right below the header. The header exists
        // then, because a root block without one was accepted only for having an entry. Starting
        // from the entry's end also passes a comment behind it.
        std::size_t at = NextLineStart(end > first ? m_lines[end - 1].end : m_lines[*header].end);
        // A last line without a break would run together with the new one, so it gets its break
        // first.
        if (at == m_text.size() && !m_text.empty() && !IsLineBreak(m_text.back())) {
            m_text += '\n';
            at = m_text.size();
        }
        m_text.insert(at, line + '\n');
        return;
    }
    std::string block;
    if (section.empty()) {
        block = "[General]";
    } else {
        const std::string name = EscapedKey(section);
        block = EqualsNoCase(name, "general") ? "[%General]" : '[' + name + ']';
    }
    block += '\n' + line + '\n';
    // Sections too are in order: the new one goes before the first greater.
    for (const SLine& other : m_lines) {
        // The root's empty name sorts before every other, so a new "[General]" lands above the
        // first named section.
        if (other.kind == EKind::Header && section < other.section) {
            m_text.insert(LineStart(other.begin), block + '\n');
            return;
        }
    }
    if (!m_text.empty() && !IsLineBreak(m_text.back())) {
        m_text += '\n';
    }
    // Tells whether a blank line already closes the text: in "a=1\n" the line after the last
    // visible character starts at 4, the size, so a break is added; in "a=1\n\n" the size is 5 and
    // nothing is.
    const std::size_t last = m_text.find_last_not_of(" \t\r\n");
    if (last != std::string::npos && NextLineStart(last) == m_text.size()) {
        m_text += '\n'; // a blank line between sections
    }
    m_text += block;
}

// True when the edited text reads back with the new value and every other entry as before;
// otherwise nothing has changed. A section and entry made up only of slashes, or empty, name no
// key and are refused.
bool CIniDocument::SetValue(const std::string& section, const std::string& entry,
                            const std::string& value) {
    const std::u16string fullKey = NormalizedKey(Utf8ToUtf16(section + '/' + entry));
    if (fullKey.empty()) {
        return false;
    }
    const std::string before = m_text;
    auto expected = Entries();
    expected[fullKey] = Utf16ToUtf8(Utf8ToUtf16(value));
    std::vector<std::size_t> found = EntriesOf(fullKey);
    if (!found.empty()) {
        // The last entry of the key takes the value in its place; earlier ones go.
        const SLine& last = m_lines[found.back()];
        // Writes the key as it stands under its own header, not the full key. The replaced range
        // ends before a comment, which therefore stays behind the new value.
        m_text.replace(last.begin, last.end - last.begin,
                       EscapedKey(last.key) + '=' + EscapedValue(value));
        found.pop_back();
        // The earlier entries lie before the replaced text, so their offsets still hold.
        RemoveLines(found);
    } else {
        // The first slash parts section from key: "a/b/c" goes to section "a" as the key "b/c",
        // written "b\c". Without a slash the key belongs to the root.
        const std::size_t slash = fullKey.find(u'/');
        const std::u16string sectionName =
            slash == std::u16string::npos ? u"" : fullKey.substr(0, slash);
        const std::u16string key =
            slash == std::u16string::npos ? fullKey : fullKey.substr(slash + 1);
        Insert(sectionName, key, EscapedKey(key) + '=' + EscapedValue(value));
    }
    Parse();
    return Commit(before, expected);
}

// Removes every entry of the key, also duplicates under other headers, and then the sections this
// leaves empty. A key that is not there counts as removed.
bool CIniDocument::Remove(const std::string& section, const std::string& entry) {
    const std::u16string fullKey = NormalizedKey(Utf8ToUtf16(section + '/' + entry));
    const std::vector<std::size_t> found = EntriesOf(fullKey);
    if (found.empty()) {
        return true;
    }
    const std::string before = m_text;
    auto expected = Entries();
    expected.erase(fullKey);
    // The section names are copied now, as Parse rebuilds m_lines below; each is kept once.
    std::vector<std::u16string> sections;
    for (const std::size_t i : found) {
        if (std::find(sections.begin(), sections.end(), m_lines[i].section) == sections.end()) {
            sections.push_back(m_lines[i].section);
        }
    }
    RemoveLines(found);
    Parse();
    for (const std::u16string& name : sections) {
        RemoveEmptySections(name);
    }
    return Commit(before, expected);
}
