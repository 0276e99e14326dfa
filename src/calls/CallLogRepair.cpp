#include "calls/CallLogRepair.h"

#include "platform/Cp1251.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// The repaired log is written in pieces of about this size.
constexpr std::size_t kWriteChunk = 1u << 20;

// The message of a repair made before an append, in pieces around the numbers and names.
constexpr std::string_view kHealedLog = "Журнал вызовов "_cp;
constexpr std::string_view kHealedHead =
    " был повреждён и загружался не до конца. Он восстановлен: записей "_cp;
constexpr std::string_view kHealedSkipped = ", пропущено повреждённых байтов: "_cp;
constexpr std::string_view kHealedOriginal = ". Исходный файл сохранён как "_cp;

} // namespace

void WriteSalvagedRecords(CLogBytes& file, CFile& temp) {
    std::vector<std::uint8_t> chunk;
    ScanCallLog(file, [&](std::size_t offset, std::size_t contents, std::size_t) {
        AppendSalvagedRecord(chunk, file.At(offset).data(), contents);
        if (chunk.size() >= kWriteChunk) {
            temp.Write(chunk.data(), chunk.size());
            chunk.clear();
        }
    });
    temp.Write(chunk.data(), chunk.size());
}

namespace {

// True when the repair of file would change it: a record the loader stops at, or bytes of
// no record.
bool RepairChanges(CLogBytes& file, CLogScan& scan) {
    scan = ScanCallLog(file);
    return scan.NeedsRepair() || !CheckCallLog(file).IsComplete();
}

CLogRepairResult Repair(const std::string& path, CMessageBox& box, CLogRewriteOptions options) {
    CLogRepairResult result;
    {
        const CLogView view = OpenCallLog(path); // let go before the rewrite locks the log
        result.state = view.state;
        result.osError = view.osError;
    }
    if (result.state != ELogState::LOADED) {
        return result;
    }
    bool& needed = result.needed;
    // Whether to repair is decided again under the lock: another program may have repaired
    // the log, or appended to it, since.
    options.needed = [&](CLogBytes* current) {
        needed = current != nullptr && HasLogSignature(current->At(0)) &&
                 RepairChanges(*current, result.scan);
        return needed;
    };
    const auto writeBody = [](CFile& temp, CLogBytes* current) {
        WriteSalvagedRecords(*current, temp);
    };
    const bool ok = RewriteLogFile(path, writeBody, box, options);
    result.written = ok && needed;
    result.backupPath =
        options.backupPath.empty() ? BackupPathOf(CFile::ResolveLinks(path)) : options.backupPath;
    return result;
}

} // namespace

CLogScan ScanCallLog(CLogBytes& file, const CFoundRecord& found) {
    CLogScan scan;
    if (!HasLogSignature(file.At(0))) {
        return scan;
    }
    bool inDamage = false;
    std::uint64_t offset = LOG_SIGNATURE.size();
    while (offset < file.Length()) {
        // The window holds the rest of the file or more than a record can cover.
        const std::span<const std::uint8_t> rest = file.At(offset);
        if (rest.empty()) {
            break; // the file has become shorter
        }
        const std::size_t remaining = rest.size();
        const std::uint8_t* record = rest.data();
        std::size_t contents = 0;
        // The loader's own conditions for reading a record at this offset. A 12-byte record at
        // the very end is checked as if the spare byte a repaired log gives it were there: it
        // is whole, and the repaired log keeps it.
        std::array<std::uint8_t, CCallRec::SHORTEST_LOADED> padded{};
        const std::uint8_t* checked = record;
        std::size_t checkedRemaining = remaining;
        if (remaining == CCallRec::SHORTEST_LOADED - 1) {
            std::copy(record, record + remaining, padded.begin());
            checked = padded.data();
            checkedRemaining = padded.size();
        }
        if (checkedRemaining >= CCallRec::SHORTEST_LOADED &&
            CCallRec::StoredLength(record) <= remaining &&
            CCallRec::CheckRecord(checked, checkedRemaining, &contents) == CCallRec::EFault::NONE &&
            contents <= remaining) {
            inDamage = false;
            ++scan.records;
            const std::size_t length = CCallRec::StoredLength(record);
            if (length != contents) {
                ++scan.lengthsFixed;
            }
            if (found) {
                found(static_cast<std::size_t>(offset), contents, length);
            }
            // Bytes beyond a record's contents are searched too: a damaged length may cover
            // records that follow.
            offset += contents;
            continue;
        }
        if (!inDamage) {
            inDamage = true;
            ++scan.damagedRegions;
        }
        ++scan.skippedBytes;
        ++offset;
    }
    return scan;
}

CLogScan ScanCallLog(std::span<const std::uint8_t> file, const CFoundRecord& found) {
    CLogSpanBytes bytes(file);
    return ScanCallLog(bytes, found);
}

void AppendSalvagedRecord(std::vector<std::uint8_t>& out, const std::uint8_t* record,
                          std::size_t contentsSize) {
    const std::size_t at = out.size();
    out.insert(out.end(), record, record + contentsSize);
    const std::size_t length = std::max(contentsSize, CCallRec::SHORTEST_LOADED);
    out.resize(at + length, 0);
    out[at] = static_cast<std::uint8_t>(length);
    out[at + 1] = static_cast<std::uint8_t>(length >> 8);
}

CLogRepairResult RepairCallLog(const std::string& path, CMessageBox& box,
                               const CRewriteSeam& seam) {
    CLogRewriteOptions options;
    options.seam = seam;
    return Repair(path, box, options);
}

std::string DamagedPathOf(const std::string& path) {
    const std::string target = CFile::ResolveLinks(path);
    std::string candidate = target + ".damaged";
    CFileStatus status;
    for (int n = 2; CFile::GetStatus(candidate, status); ++n) {
        candidate = target + ".damaged." + std::to_string(n);
    }
    return candidate;
}

bool HealCallLog(const std::string& path, CMessageBox& box) {
    CLogRewriteOptions options;
    options.backupPath = DamagedPathOf(path);
    const CLogRepairResult result = Repair(path, box, options);
    if (result.written) {
        std::string reason(kHealedLog);
        reason += Utf8ToCp1251(path);
        reason += kHealedHead;
        reason += std::to_string(result.scan.records);
        reason += kHealedSkipped;
        reason += std::to_string(result.scan.skippedBytes);
        reason += kHealedOriginal;
        reason += Utf8ToCp1251(result.backupPath);
        reason += '.';
        box.ShowAppMessage(reason, CMessageBox::ICON_WARNING);
    }
    return result.state == ELogState::LOADED && (result.written || !result.needed);
}
