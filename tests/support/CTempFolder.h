// A folder of its own under the system's temporary folder, for one test, removed with
// everything in it. Made on POSIX and Windows alike: creating a folder fails when one of that
// name exists already, so the name is the test's alone.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace test_support {

class CTempFolder {
public:
    explicit CTempFolder(const std::string& prefix) {
        std::random_device seed;
        std::mt19937_64 random(seed());
        const auto base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
            const auto candidate = base / (prefix + std::to_string(random() % 100000000));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) {
                std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, error);
                m_path = candidate.generic_string();
            }
        }
        EXPECT_FALSE(m_path.empty());
    }
    ~CTempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace test_support
