// The lock that keeps the programs writing one call log out of each other's way: an append, a
// rewrite and a repair each hold it exclusively for their whole work, a load holds it shared.
// A rewrite replaces the file at the path, so whoever waited for the lock on the old file
// follows the path to the new one before it goes on.
#pragma once

#include "platform/CFile.h"

#include <string>

// Opens path with flags and locks it. A file that no longer stands at the path once the lock
// is held (a rewrite replaced it meanwhile) is let go and the path opened again. False, with
// the reason in *error, when the open fails.
bool OpenLockedLog(const std::string& path, unsigned flags, bool exclusive, CFile& file,
                   CFileException* error = nullptr);

// True while the open file is the one its path names.
bool IsFileAtItsPath(const CFile& file);
