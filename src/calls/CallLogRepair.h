// Salvage of a damaged call log: every record that passes the reader's checks is kept, and
// after damage the scan moves on byte by byte to the next such record.
#pragma once

#include "calls/CLogBytes.h"
#include "calls/CallLog.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

struct CLogScan {
    std::size_t records = 0;        // records found
    std::size_t skippedBytes = 0;   // bytes that belong to no record found
    std::size_t damagedRegions = 0; // runs of such bytes
    std::size_t lengthsFixed = 0;   // records whose length exceeded their contents
    // True when the salvaged log would differ from the file.
    bool NeedsRepair() const { return skippedBytes != 0 || lengthsFixed != 0; }
};

// One record found: its offset in the file, the size of its contents (the bytes kept) and its
// stored length. While it is called, the record's bytes are at the start of At(offset).
using CFoundRecord =
    std::function<void(std::size_t offset, std::size_t contentsSize, std::size_t storedLength)>;

// Scans the bytes of a whole log file (signature included) for records.
CLogScan ScanCallLog(CLogBytes& file, const CFoundRecord& found = {});
CLogScan ScanCallLog(std::span<const std::uint8_t> file, const CFoundRecord& found = {});

// Appends a found record as a repaired log holds it: its contents, with its length set to
// their size (a 12-byte record gets a spare byte, since none loads as the last of a log).
void AppendSalvagedRecord(std::vector<std::uint8_t>& out, const std::uint8_t* record,
                          std::size_t contentsSize);

// Writes the records ScanCallLog finds in file to out, each as AppendSalvagedRecord keeps it.
void WriteSalvagedRecords(CLogBytes& file, CFile& out);

struct CLogRepairResult {
    ELogState state = ELogState::MISSING; // LOADED: the file is a call log
    int osError = 0;
    CLogScan scan;
    bool needed = false;    // the log did not load to its end, or held bytes of no record
    bool written = false;   // a salvaged log replaced the file, the original kept as backup
    std::string backupPath; // where the original is kept
};

// Writes a log of the records ScanCallLog finds in the log at path, each with its length set to
// its contents, through the temporary and the backup file. Nothing is written when the file is
// no call log, or when nothing would change.
CLogRepairResult RepairCallLog(const std::string& path, CMessageBox& box = CMessageBox::Default(),
                               const CRewriteSeam& seam = {});

// The repair made before a call is appended to a log that does not load to its end: the
// damaged original is kept under a name of its own that no later repair takes (the path with
// ".damaged" appended, then ".damaged.2" and on), and the user is told in box. Called with the
// log unlocked; it checks again under the lock. True when the log at path loads to its end
// afterwards (repaired, or found intact).
bool HealCallLog(const std::string& path, CMessageBox& box = CMessageBox::Default());

// The free name for the damaged original of the log at path.
std::string DamagedPathOf(const std::string& path);
