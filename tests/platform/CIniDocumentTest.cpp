// The settings file's INI dialect, QSettings' own: what a hand-written or QSettings-written line
// reads as, how a value is written so that it reads back the same, and edits that change only
// the entry they touch and put new ones where QSettings keeps them (sorted).
#include "platform/CIniDocument.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct SReadCase {
    const char* file;
    const char* section;
    const char* entry;
    std::optional<std::string> value;
};

TEST(CIniDocumentTest, ReadsEachFormOfEntryAsQSettingsDoes) {
    const SReadCase cases[] = {
        {"[Settings]\nCOM%20port=COM5\n", "Settings", "COM port", "COM5"},
        {"[Settings]\nCOM port=COM5\n", "Settings", "COM port", "COM5"}, // typed by hand
        {"[Ports]\nCOM%35 = /dev/ttyUSB0  \n", "Ports", "COM5", "/dev/ttyUSB0"},
        {"[Settings]\n%U043A%U043B%U044E%U0447=1\n", "Settings", "ключ", "1"},
        {"[Settings]\nключ=2\n", "Settings", "ключ", "2"}, // UTF-8 in a key
        {"[Settings]\n%UD83D%UDE00=3\n", "Settings", "😀", "3"},
        {"[Settings]\na\\b=4\n", "Settings", "a/b", "4"},
        {"[%55nusual%20Name]\nk=5\n", "Unusual Name", "k", "5"},
        {"[General]\nk=root\n\n[%General]\nk=named\n", "General", "k", "named"},
        {"[general]\nGeneral\\k=root\n", "General", "k", "root"},
        {"k=before any section\n", "", "k", "before any section"},
        {"[Settings]\nLog%20file=\"  spaced, quoted; = \"\n", "Settings", "Log file",
         "  spaced, quoted; = "},
        {"[S]\nk=  trimmed  \t\n", "S", "k", "trimmed"},
        {"[S]\nk=a, b ,c\n", "S", "k", "a,b,c"}, // a list, joined
        {"[S]\nk=\"a, b\", c\n", "S", "k", "a, b,c"},
        {"[S]\nk=\\\"q\\\" \\\\ \\t\\n\\r\\x41\\101\\q\n", "S", "k", "\"q\" \\ \t\n\rAA"},
        {"[S]\nk=\\x43f\\x1\\x61\n", "S", "k",
         "\xD0\xBF\x01"
         "a"}, // \x43f is U+043F
        {"[S]\nk=\\x7f\\x0\n", "S", "k", std::string("\x7f\0", 2)},
        {"[S]\nk=caf\xC3\xA9 \xD0\x97\xD0\xB2\n", "S", "k", "café Зв"},
        {"[S]\nk=one\\\n two\n", "S", "k", "one two"}, // a line carried on
        {"[S]\nk=\"one\ntwo\"\n", "S", "k", "one\ntwo"},
        {"[S]\nk=value ; comment\n", "S", "k", "value"},
        {"; comment\n[S]\n;k=no\n  k=yes\n", "S", "k", "yes"},
        {"[S]\nk=\n", "S", "k", ""},
        {"[S]\nk=@@at\n", "S", "k", "@at"},
        {"[S]\nk=@String(with\\0nul)\n", "S", "k", std::string("with\0nul", 8)},
        {"[S]\nk=@plain\n", "S", "k", "@plain"},
        {"[S]\nk=@Rect(1 2)\n", "S", "k", "@Rect(1 2)"},
        {"[S]\nk=@@a, @@b\n", "S", "k", "@a,@b"},
        {"[S]\nk=@Invalid()\n", "S", "k", std::nullopt},
        {"[S]\nk=@ByteArray(bytes)\n", "S", "k", std::nullopt},
        {"[S]\nk=@Rect(1 2 3 4)\n", "S", "k", std::nullopt},
        {"[S]\nk=@Variant(\\0\\0\\0\\x2)\n", "S", "k", std::nullopt},
        {"[S]\nk=a, @Size(1 2)\n", "S", "k", std::nullopt},
        {"[S]\nk=first\n[T]\nx=1\n[S]\nk=last\n", "S", "k", "last"},
        {"\xEF\xBB\xBF[S]\r\nk=crlf\r\n", "S", "k", "crlf"},
        {"[S]\nK=case\n", "S", "k", std::nullopt},
        {"[S]\nk=1\n", "T", "k", std::nullopt},
        {"[S]\nno equals sign\n", "S", "no equals sign", std::nullopt},
        {"", "S", "k", std::nullopt},
    };
    for (const SReadCase& c : cases) {
        EXPECT_EQ(CIniDocument(c.file).Value(c.section, c.entry), c.value)
            << "file: " << c.file << "entry: " << c.section << "/" << c.entry;
    }
}

struct SWriteCase {
    std::string value;
    const char* written;
};

TEST(CIniDocumentTest, WritesValuesInQSettingsFormAndReadsThemBack) {
    const SWriteCase cases[] = {
        {"COM5", "COM5"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"", ""},
        {" both ends ", "\" both ends \""},
        {"end ", "\"end \""},
        {"a,b", "\"a,b\""},
        {"x;y", "\"x;y\""},
        {"k=v", "\"k=v\""},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"C:\\Звонки\\Logged.fsk", "C:\\\\Звонки\\\\Logged.fsk"},
        {"@home", "@@home"},
        {"@@", "@@@"},
        {"tab\there\nline\r", "tab\\there\\nline\\r"},
        {"\x01"
         "abc\x1fg",
         "\\x1\\x61\\x62\\x63\\x1fg"},
        {std::string("a\0"
                     "7b",
                     4),
         "@String(a\\0\\x37\\x62)"},
        {"\x7f", "\x7f"},
        {"café 😀", "café 😀"},
        {"mqtt://user@127.0.0.1:1883/ring trace", "mqtt://user@127.0.0.1:1883/ring trace"},
    };
    for (const SWriteCase& c : cases) {
        EXPECT_EQ(CIniDocument::EscapedValue(c.value), c.written) << c.value;
        CIniDocument document;
        document.SetValue("Settings", "Log file", c.value);
        EXPECT_EQ(document.Text(), std::string("[Settings]\nLog%20file=") + c.written + "\n");
        EXPECT_EQ(CIniDocument(document.Text()).Value("Settings", "Log file"), c.value);
    }
    EXPECT_EQ(CIniDocument::EscapedKey(u"COM port/ключ 😀é-_.x"),
              "COM%20port\\%U043A%U043B%U044E%U0447%20%UD83D%UDE00%E9-_.x");
}

TEST(CIniDocumentTest, EditsChangeOnlyTheirEntryAndKeepQSettingsOrder) {
    const std::string file = "; kept by hand\n"
                             "[Mqtt]\n"
                             "Url = mqtt://127.0.0.1   ; the broker\n"
                             "\n"
                             "[Ports]\n"
                             "COM3=/dev/ttyS2\n"
                             "COM7=/dev/pts/4\n"
                             "\n"
                             "[Settings]\n"
                             "COM%20port=COM5\n"
                             "Unknown=@Variant(\\0\\0\\0\\x7f)\n";
    CIniDocument document(file);

    EXPECT_TRUE(document.SetValue("Settings", "COM port", "COM7"));
    std::string changed = file; // the one line, and nothing else
    changed.replace(changed.find("port=COM5"), 9, "port=COM7");
    EXPECT_EQ(document.Text(), changed);

    // New keys and sections where QSettings, which sorts both, would write them.
    document.SetValue("Ports", "COM5", "/dev/ttyUSB0");
    document.SetValue("Ports", "COM9", "");
    document.SetValue("Ports", "COM1", "/dev/ttyS0");
    document.SetValue("Audio", "Source", "audio:");
    document.SetValue("Zeta", "k", "z");
    EXPECT_EQ(document.Text(), "; kept by hand\n"
                               "[Audio]\n"
                               "Source=audio:\n"
                               "\n"
                               "[Mqtt]\n"
                               "Url = mqtt://127.0.0.1   ; the broker\n"
                               "\n"
                               "[Ports]\n"
                               "COM1=/dev/ttyS0\n"
                               "COM3=/dev/ttyS2\n"
                               "COM5=/dev/ttyUSB0\n"
                               "COM7=/dev/pts/4\n"
                               "COM9=\n"
                               "\n"
                               "[Settings]\n"
                               "COM%20port=COM7\n"
                               "Unknown=@Variant(\\0\\0\\0\\x7f)\n"
                               "\n"
                               "[Zeta]\n"
                               "k=z\n");

    // A section left without entries goes, as QSettings writes none.
    document.Remove("Mqtt", "Url");
    document.Remove("Zeta", "k");
    document.Remove("Ports", "COM3");
    document.Remove("Ports", "no such port");
    EXPECT_EQ(document.Text(), "; kept by hand\n"
                               "[Audio]\n"
                               "Source=audio:\n"
                               "\n"
                               "[Ports]\n"
                               "COM1=/dev/ttyS0\n"
                               "COM5=/dev/ttyUSB0\n"
                               "COM7=/dev/pts/4\n"
                               "COM9=\n"
                               "\n"
                               "[Settings]\n"
                               "COM%20port=COM7\n"
                               "Unknown=@Variant(\\0\\0\\0\\x7f)\n");
    EXPECT_EQ(document.Value("Ports", "COM9"), "");
    EXPECT_EQ(document.Value("Settings", "Unknown"), std::nullopt);

    for (const char* entry : {"COM1", "COM5", "COM7", "COM9"}) {
        document.Remove("Ports", entry);
    }
    document.Remove("Audio", "Source");
    document.Remove("Settings", "COM port");
    document.Remove("Settings", "Unknown");
    EXPECT_EQ(document.Text(), "; kept by hand\n"); // QSettings would drop the comment too
}

TEST(CIniDocumentTest, DuplicatesAndOddLinesOfAHandWrittenFile) {
    CIniDocument document("[S]\r\nk=one\r\n[T]\r\nx=1\r\n[S]\r\nk=two ;why\r\nm=3");
    document.SetValue("S", "k", "three");
    // The last one takes the value, the earlier one goes: no older value can show again.
    EXPECT_EQ(document.Text(), "[S]\r\n[T]\r\nx=1\r\n[S]\r\nk=three;why\r\nm=3");
    document.SetValue("S", "z", "end");
    EXPECT_EQ(document.Text(), "[S]\r\n[T]\r\nx=1\r\n[S]\r\nk=three;why\r\nm=3\nz=end\n");
    document.Remove("S", "k");
    EXPECT_EQ(document.Value("S", "k"), std::nullopt);
    EXPECT_EQ(document.Value("S", "m"), "3");
    EXPECT_EQ(document.Value("T", "x"), "1");

    // A quote left open swallows what follows it: an entry added there would not read back,
    // and one that would change the entry with the quote is refused too.
    const std::string open = "[S]\nk=\"open\nm=2\n";
    CIniDocument broken(open);
    EXPECT_EQ(broken.Value("S", "k"), "open\nm=2\n");
    EXPECT_FALSE(broken.SetValue("T", "x", "1"));
    EXPECT_EQ(broken.Text(), open);
    EXPECT_TRUE(broken.SetValue("S", "k", "closed"));
    EXPECT_EQ(broken.Text(), "[S]\nk=closed"); // the quote took the line break with it

    // Bytes that are not UTF-8 are kept as QSettings keeps them.
    CIniDocument bytes;
    EXPECT_TRUE(bytes.SetValue("S", "k",
                               "a\xFF"
                               "b"));
    EXPECT_EQ(bytes.Value("S", "k"), "a\xEF\xBF\xBD"
                                     "b");

    // The root's entries, and a section named General, as QSettings names them.
    CIniDocument named;
    named.SetValue("General", "k", "named");
    named.SetValue("", "k", "root");
    EXPECT_EQ(named.Text(), "[General]\nk=root\n\n[%General]\nk=named\n");
    EXPECT_EQ(named.Value("General", "k"), "named");
    EXPECT_EQ(named.Value("", "k"), "root");
}

} // namespace
