// Whole files in and out through POSIX descriptors, with interrupted calls resumed: what the
// settings file and its lock file are read and written with.
#pragma once

#include <string>
#include <string_view>

enum class EFileRead { Read, Missing, Failed };

// The whole file into text (empty unless Read).
EFileRead ReadFileBytes(const std::string& path, std::string& text);

// All of bytes to fd; false when the system took less (a full disk, say).
bool WriteAllBytes(int fd, std::string_view bytes);
