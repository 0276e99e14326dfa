// The read-ahead with one reader and with several: every piece arrives whole and in order, the
// readers never run further ahead than their depth, a file cut short ends the pieces at the
// cut, and an owner that stops early stops the readers.
#include "calls/CLogReadAhead.h"

#include "CallsTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using calls_test::CTempDir;
using calls_test::WriteFile;

constexpr std::size_t kPiece = 4096;

class CLogReadAheadTest : public ::testing::TestWithParam<std::size_t> {
protected:
    void SetUp() override {
        if (GetParam() > 1 && !CFile::ReadsAtOnce()) {
            GTEST_SKIP() << "this system's files are read by one reader at a time";
        }
    }

    // A file of count bytes, each its offset's low byte mixed with its page.
    std::string MakeFile(std::size_t count) {
        std::string bytes(count, '\0');
        for (std::size_t i = 0; i < count; ++i) {
            bytes[i] = static_cast<char>((i * 7 + i / kPiece) & 0xFF);
        }
        WriteFile(m_path, bytes);
        return bytes;
    }
    // Places each piece in its own part of m_image, and notes how far ahead it was asked for.
    CLogReadAhead::FPlace Places() {
        return [this](std::size_t index) {
            const std::size_t depth = GetParam();
            if (index >= m_takesBegun.load() + depth) {
                m_tooFarAhead = true;
            }
            m_placesAsked.fetch_add(1);
            return reinterpret_cast<std::uint8_t*>(m_image.data()) + index * kPiece;
        };
    }
    CLogReadAhead::CPiece Take(CLogReadAhead& ahead) {
        m_takesBegun.fetch_add(1);
        return ahead.Take();
    }

    CTempDir m_folder;
    std::string m_path = m_folder.Path("pieces.bin");
    std::string m_image = std::string(16 * kPiece, '\0');
    std::atomic<std::size_t> m_takesBegun{0};
    std::atomic<std::size_t> m_placesAsked{0};
    std::atomic<bool> m_tooFarAhead{false};
};

TEST_P(CLogReadAheadTest, PiecesArriveWholeAndInOrder) {
    const std::string bytes = MakeFile(10 * kPiece + 123);
    CFile file(m_path, CFile::MODE_READ | CFile::TYPE_BINARY);
    // from an offset inside the first page, as a walk that starts again there reads
    const std::uint64_t start = 100;
    {
        CLogReadAhead ahead(file, start, bytes.size(), kPiece, Places(), GetParam());
        std::size_t total = 0;
        for (std::size_t k = 0; k < 11; ++k) {
            const CLogReadAhead::CPiece piece = Take(ahead);
            ASSERT_FALSE(piece.error);
            EXPECT_FALSE(piece.shortRead) << k;
            EXPECT_EQ(piece.size, k < 10 ? kPiece : 23) << k;
            total += piece.size;
        }
        EXPECT_EQ(total, bytes.size() - start);
        EXPECT_EQ(Take(ahead).size, 0u);
        EXPECT_EQ(Take(ahead).size, 0u);
    }
    EXPECT_EQ(m_image.substr(0, bytes.size() - start), bytes.substr(start));
    EXPECT_FALSE(m_tooFarAhead);
    EXPECT_EQ(m_placesAsked.load(), 11u);
}

TEST_P(CLogReadAheadTest, AFileCutShortEndsThePiecesAtTheCut) {
#ifdef _WIN32
    GTEST_SKIP() << "a file open for reading is not cut short there";
#endif
    const std::string bytes = MakeFile(10 * kPiece);
    CFile file(m_path, CFile::MODE_READ | CFile::TYPE_BINARY);
    std::filesystem::resize_file(m_path, 4 * kPiece + 1000); // after the length was taken
    CLogReadAhead ahead(file, 0, bytes.size(), kPiece, Places(), GetParam());
    for (std::size_t k = 0; k < 4; ++k) {
        const CLogReadAhead::CPiece piece = Take(ahead);
        EXPECT_EQ(piece.size, kPiece) << k;
        EXPECT_FALSE(piece.shortRead) << k;
    }
    const CLogReadAhead::CPiece cut = Take(ahead);
    EXPECT_EQ(cut.size, 1000u);
    EXPECT_TRUE(cut.shortRead);
    for (int k = 0; k < 3; ++k) {
        const CLogReadAhead::CPiece after = Take(ahead);
        EXPECT_EQ(after.size, 0u);
        EXPECT_FALSE(after.shortRead);
    }
    EXPECT_EQ(m_image.substr(0, 4 * kPiece + 1000), bytes.substr(0, 4 * kPiece + 1000));
    EXPECT_FALSE(m_tooFarAhead);
}

TEST_P(CLogReadAheadTest, AnOwnerThatStopsEarlyStopsTheReaders) {
    const std::string bytes = MakeFile(16 * kPiece);
    CFile file(m_path, CFile::MODE_READ | CFile::TYPE_BINARY);
    {
        CLogReadAhead ahead(file, 0, bytes.size(), kPiece, Places(), GetParam());
        EXPECT_EQ(Take(ahead).size, kPiece);
    } // gone with its readers, which read no further than their depth
    EXPECT_FALSE(m_tooFarAhead);
    EXPECT_LE(m_placesAsked.load(), 1 + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Readers, CLogReadAheadTest, ::testing::Values(1u, 2u, 3u),
                         [](const auto& test) { return std::to_string(test.param); });

} // namespace
