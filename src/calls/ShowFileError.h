// The message for a file error: for the causes 1 to 13 the Russian text of the cause under a
// line that names the file, for any other cause the exception's standard English report.
#pragma once

#include "platform/CFileException.h"
#include "platform/CMessageBox.h"

#include <string>
#include <string_view>

// The Russian text of a cause, "" for a cause without one (0, 14 and beyond).
std::string_view FileErrorCauseText(int cause);

// The message's format: a line naming the file (path in the system's encoding), then reason.
std::string FileErrorFormat(const std::string& path, std::string_view reason);

// The whole message text that ShowFileError shows for e.
std::string FileErrorText(const CFileException& e);

// Shows the message in a box with the application's title and the error icon.
void ShowFileError(const CFileException& e, CMessageBox& box = CMessageBox::Default());
