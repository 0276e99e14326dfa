#include "calls/CallLogRepair.h"

#include <algorithm>
#include <array>
#include <vector>

CLogScan ScanCallLog(std::span<const std::uint8_t> file, const CFoundRecord& found) {
    CLogScan scan;
    if (!HasLogSignature(file)) {
        return scan;
    }
    bool inDamage = false;
    std::size_t offset = LOG_SIGNATURE.size();
    while (offset < file.size()) {
        const std::size_t remaining = file.size() - offset;
        const std::uint8_t* record = file.data() + offset;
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
                found(offset, contents, length);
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
    CLogRepairResult result;
    const CLogView view = MapCallLog(path);
    result.state = view.state;
    result.osError = view.osError;
    if (view.state != ELogState::LOADED) {
        return result;
    }
    const std::span<const std::uint8_t> file = view.Bytes();
    result.scan = ScanCallLog(file);
    if (!result.scan.NeedsRepair()) {
        return result;
    }
    const auto writeBody = [file](CFile& temp) {
        std::vector<std::uint8_t> chunk;
        ScanCallLog(file, [&](std::size_t offset, std::size_t contents, std::size_t) {
            AppendSalvagedRecord(chunk, file.data() + offset, contents);
            if (chunk.size() >= (1u << 20)) {
                temp.Write(chunk.data(), chunk.size());
                chunk.clear();
            }
        });
        temp.Write(chunk.data(), chunk.size());
    };
    result.written = RewriteLogFile(path, writeBody, box, seam);
    return result;
}
