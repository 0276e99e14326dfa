// Fuzz target of the call log loader: any bytes as a log file. The bytes are walked in place from
// a heap block of exactly their size (AddressSanitizer sees any read past the file), and loaded
// through the real file path as well (an in-memory file, read in pieces as the loader reads a
// log). The loaded records must be ones the log can store and read back unchanged; a rewrite
// from them must load to the same records and keep the unread bytes; a repaired image must load
// whole; the checks-only walk must agree with the loading one, and a record read in place must
// tell what the record made from it does.
#include "calls/CallLog.h"
#include "calls/CallLogRepair.h"
#include "platform/CClock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

const CFixedClock& Clock() {
    static const CFixedClock clock(CLocalTime{2024, 6, 1, 12, 0, 0});
    return clock;
}

bool SameRecord(const CCallRec& a, const CCallRec& b) {
    return a.GetStatus() == b.GetStatus() && a.GetBaseStatus() == b.GetBaseStatus() &&
           a.GetDateTime() == b.GetDateTime() && a.GetDataLen() == b.GetDataLen() &&
           (a.GetDataLen() == 0 || std::memcmp(a.GetData(), b.GetData(), a.GetDataLen()) == 0) &&
           a.GetErrorText() == b.GetErrorText() && a.GetDisplay() == b.GetDisplay() &&
           a.GetNote() == b.GetNote();
}

CLogLoadResult Walk(const std::vector<std::uint8_t>& image, CCallRecArray& recs) {
    const auto block = std::make_unique<std::uint8_t[]>(image.size());
    std::copy(image.begin(), image.end(), block.get());
    std::size_t rows = 0;
    const CLogLoadResult result = WalkCallLog(
        {block.get(), image.size()}, recs,
        [&](const CCallRec& rec, std::size_t index, bool atTop) {
            Require(atTop && index == rows++ && SameRecord(rec, recs[index]));
        },
        Clock());
    Require(rows == result.records && recs.GetSize() == result.records);
    return result;
}

// The same bytes through ReadCallLog and its reads in pieces, from a file held in memory.
void ReadThroughTheFile(const std::uint8_t* data, std::size_t size, const CCallRecArray& walked) {
    const int fd = memfd_create("fuzz_log_reader", MFD_CLOEXEC);
    if (fd < 0) {
        return;
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        Require(n > 0);
        done += static_cast<std::size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    CCallRecArray recs;
    const CLogLoadResult result = ReadCallLog(path, recs, {}, Clock());
    // Streamed one by one through a single record, the same records.
    std::size_t streamed = 0;
    const CLogLoadResult stream = StreamCallLog(
        path,
        [&](const CCallRec& rec) {
            Require(streamed < walked.GetSize() && SameRecord(rec, walked[streamed]));
            ++streamed;
        },
        Clock());
    Require(streamed == walked.GetSize() && stream.stopOffset == result.stopOffset);
    // Read in place, each record tells every field as the record made from it.
    std::size_t inPlace = 0;
    std::string display;
    const CLogLoadResult stored = StreamStoredCallLog(path, [&](const CStoredCallRec& rec) {
        Require(inPlace < walked.GetSize());
        const CCallRec& made = walked[inPlace++];
        char dateTime[CCallRec::DATE_TIME_SIZE];
        CCallRec::FormatPackedDateTime(rec.GetPackedDateTime(), dateTime);
        rec.GetDisplay(display);
        Require(rec.GetStatus() == made.GetStatus() &&
                rec.GetBaseStatus() == made.GetBaseStatus() &&
                std::string(dateTime, sizeof dateTime) == made.GetDateTime() &&
                rec.GetDataLen() == made.GetDataLen() &&
                (rec.GetDataLen() == 0 ||
                 std::memcmp(rec.GetData(), made.GetData(), rec.GetDataLen()) == 0) &&
                rec.GetErrorText() == made.GetErrorText() && rec.GetNote() == made.GetNote() &&
                display == made.GetDisplay());
    });
    Require(inPlace == walked.GetSize() && stored.stopOffset == result.stopOffset);
    close(fd);
    Require(recs.GetSize() == walked.GetSize());
    Require(size != 0 || result.state == ELogState::EMPTY);
    for (std::size_t i = 0; i < recs.GetSize(); ++i) {
        Require(SameRecord(recs[i], walked[i]));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> image(data, data + size);
    // The checks' short way for the usual record decides as the checks step by step, at every
    // place of the bytes.
    for (std::size_t at = 0; at < size; ++at) {
        std::size_t shortWay = 0;
        std::size_t stepByStep = 0;
        const auto fault = CCallRec::CheckRecord(data + at, size - at, &shortWay);
        Require(fault == CCallRec::CheckRecordFully(data + at, size - at, &stepByStep));
        Require(fault != CCallRec::EFault::NONE || shortWay == stepByStep);
    }
    CCallRecArray recs;
    const CLogLoadResult result = Walk(image, recs);
    if (result.state != ELogState::LOADED) {
        Require(recs.IsEmpty());
        Require(size < LOG_SIGNATURE.size() ||
                std::memcmp(data, LOG_SIGNATURE.data(), LOG_SIGNATURE.size()) != 0);
        ReadThroughTheFile(data, size, recs);
        return 0;
    }
    Require(result.stopOffset <= size && result.fileLength == size);
    Require(result.IsComplete() == (result.stop == ELoadStop::END_OF_FILE));
    const std::vector<std::uint8_t> tail(
        image.begin() + static_cast<std::ptrdiff_t>(result.stopOffset), image.end());
    CLogSpanBytes bytes(image);
    const CLogLoadResult checked = CheckCallLog(bytes);
    Require(checked.records == result.records && checked.stopOffset == result.stopOffset &&
            checked.stop == result.stop && checked.fault == result.fault);

    // Loaded without a row sink, no record is made; one never made hands out exactly the
    // stored form, status and key that its record gives once made, and that record is the one
    // the walk made early.
    CCallRecArray lazy;
    WalkCallLog(std::span<const std::uint8_t>(image), lazy, {}, Clock());
    Require(lazy.GetSize() == recs.GetSize());
    for (std::size_t i = 0; i < lazy.GetSize(); ++i) {
        Require(!lazy.IsMade(i));
        std::vector<std::uint8_t> fromBytes;
        std::vector<std::uint8_t> keyFromBytes;
        Require(lazy.AppendStoredForm(i, fromBytes));
        lazy.AppendCallKey(i, keyFromBytes);
        const std::uint8_t status = lazy.GetStatus(i);
        Require(!lazy.IsMade(i));
        const CCallRec& made = lazy[i];
        Require(lazy.IsMade(i));
        std::vector<std::uint8_t> fromRecord;
        std::vector<std::uint8_t> keyFromRecord;
        Require(made.AppendStoredForm(fromRecord));
        lazy.AppendCallKey(i, keyFromRecord);
        Require(fromBytes == fromRecord && keyFromBytes == keyFromRecord &&
                status == made.GetStatus());
        Require(SameRecord(made, recs[i]));
    }

    // Every loaded record stores and reads back unchanged; a rewrite's image holds them in
    // order, then the unread bytes.
    std::vector<std::uint8_t> rewritten(LOG_SIGNATURE.begin(), LOG_SIGNATURE.end());
    for (const CCallRec& rec : recs) {
        std::vector<std::uint8_t> stored;
        Require(rec.AppendStoredForm(stored));
        stored.push_back(0);
        CCallRec back;
        Require(back.ReadFrom(stored.data(), stored.size(), Clock()) ==
                static_cast<int>(stored.size() - 1));
        Require(SameRecord(back, rec));
        rewritten.insert(rewritten.end(), stored.begin(), stored.end() - 1);
    }
    rewritten.insert(rewritten.end(), tail.begin(), tail.end());
    CCallRecArray again;
    const CLogLoadResult reloaded = Walk(rewritten, again);
    Require(again.GetSize() == recs.GetSize());
    for (std::size_t i = 0; i < recs.GetSize(); ++i) {
        Require(SameRecord(again[i], recs[i]));
    }
    Require(reloaded.stopOffset == rewritten.size() - tail.size());
    Require(reloaded.stop == result.stop);

    // The repaired image loads whole, with every record the scan found.
    std::vector<std::uint8_t> repaired(LOG_SIGNATURE.begin(), LOG_SIGNATURE.end());
    const CLogScan scan =
        ScanCallLog(image, [&](std::size_t offset, std::size_t contents, std::size_t) {
            AppendSalvagedRecord(repaired, image.data() + offset, contents);
        });
    CCallRecArray salvaged;
    const CLogLoadResult salvage = Walk(repaired, salvaged);
    Require(salvage.IsComplete() && salvage.records == scan.records);
    if (result.IsComplete() && !scan.NeedsRepair()) {
        Require(scan.records == recs.GetSize());
    }

    ReadThroughTheFile(data, size, recs);
    return 0;
}
