// The walk the big-log benchmarks are measured against: a plain walk over the log file mapped
// afresh, record by record with the checks of its length fields alone, as the log's reader
// makes them. The median of a few runs, in milliseconds; 0 where the file cannot be mapped.
#pragma once

#include "calls/CCallRec.h"
#include "calls/CallLog.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

inline double PlainWalkMs(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const auto size = static_cast<std::size_t>(std::filesystem::file_size(path));
    std::vector<double> runs;
    for (int i = 0; i < 5 && fd >= 0; ++i) {
        const auto start = std::chrono::steady_clock::now();
        void* view = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (view == MAP_FAILED) {
            break;
        }
        const auto* bytes = static_cast<const std::uint8_t*>(view);
        std::size_t offset = LOG_SIGNATURE.size();
        std::size_t records = 0;
        while (size - offset >= CCallRec::SHORTEST_LOADED) {
            const std::size_t length = CCallRec::StoredLength(bytes + offset);
            if (length < CCallRec::SHORTEST_LOADED - 1 || length > size - offset) {
                break;
            }
            offset += length;
            ++records;
        }
        benchmark::DoNotOptimize(records);
        munmap(view, size);
        runs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    if (fd >= 0) {
        close(fd);
    }
    if (runs.empty()) {
        return 0;
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}
