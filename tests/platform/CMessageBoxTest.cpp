// The message-box seam: the command line's form on standard error, the recorder, the default
// handler that a front end replaces, and the application's title.
#include "platform/CMessageBox.h"

#include "platform/Cp1251.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

TEST(CMessageBoxTest, StderrFormIsOneUtf8LinePerMessage) {
    std::ostringstream out;
    // ShowAppMessage puts this title before the text, Show its own caption. A run of line breaks
    // becomes one space and those at the end go: "a\r\n\r\nb" prints as "a b".
    CStderrMessageBox box(out, "ringtrace");
    box.ShowAppMessage("Ошибка при обращении к файлу /x:\nфайл не найден\n\n"_cp,
                       CMessageBox::ICON_ERROR);
    box.Show("a\r\n\r\nb"_cp, "other"_cp, CMessageBox::ICON_WARNING);
    EXPECT_EQ(out.str(), "ringtrace: Ошибка при обращении к файлу /x: файл не найден\n"
                         "other: a b\n");
}

TEST(CMessageBoxTest, DefaultHandlerCanBeReplaced) {
    CRecordingMessageBox recorder("Ringtrace");
    CMessageBox::SetDefault(&recorder);
    CMessageBox::Default().ShowAppMessage("x", CMessageBox::ICON_INFORMATION);
    // Comes before the ASSERT, whose early return would otherwise leave the default pointing at a
    // recorder that no longer exists.
    CMessageBox::SetDefault(nullptr);
    ASSERT_EQ(recorder.m_messages.size(), 1u);
    EXPECT_EQ(recorder.m_messages[0].caption, "Ringtrace");
    EXPECT_EQ(recorder.m_messages[0].icon, CMessageBox::ICON_INFORMATION);
    EXPECT_NE(&CMessageBox::Default(), &recorder);
}

TEST(CMessageBoxTest, TitleIsTheExecutablesName) {
    // Holds only while the test program is built under this name.
    EXPECT_EQ(CMessageBox::DefaultAppTitle(), "CMessageBoxTest");
    CRecordingMessageBox box;
    box.SetAppTitle(std::string("Определитель"_cp));
    box.ShowAppMessage("t", CMessageBox::ICON_ERROR);
    // The recorded caption is still in cp1251, so it is converted before the comparison with a
    // UTF-8 literal.
    EXPECT_EQ(Cp1251ToUtf8(box.m_messages[0].caption), "Определитель");
}

} // namespace
