// The file layer: the cause numbers that system errors map to, the open flags (create,
// truncate or keep), and failures that carry the cause and the file's name.
#include "platform/CFile.h"
#include "support/CTempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class CFileTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    static std::string Content(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void Put(const std::string& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }
    // The cause of the exception that open raises, or -1 when it opens.
    static int OpenCause(const std::string& path, unsigned flags) {
        CFile file;
        CFileException e(CFileException::NONE, 0, "");
        if (file.Open(path, flags, &e)) {
            return -1;
        }
        EXPECT_EQ(e.m_strFileName, path);
        return e.m_cause;
    }

    test_support::CTempFolder m_folder{"rt-file-"};
    std::string m_dir = m_folder.Path();
};

TEST_F(CFileTest, SystemErrorsMapToCauses) {
    struct Case {
        int err;
        int cause;
    };
#ifdef _WIN32
    // Win32 error codes, as the Windows class library maps them.
    const std::vector<Case> cases = {
        {0, CFileException::NONE},
        {2, CFileException::FILE_NOT_FOUND},       // ERROR_FILE_NOT_FOUND
        {3, CFileException::BAD_PATH},             // ERROR_PATH_NOT_FOUND
        {123, CFileException::BAD_PATH},           // ERROR_INVALID_NAME
        {206, CFileException::BAD_PATH},           // ERROR_FILENAME_EXCED_RANGE
        {4, CFileException::TOO_MANY_OPEN_FILES},  // ERROR_TOO_MANY_OPEN_FILES
        {5, CFileException::ACCESS_DENIED},        // ERROR_ACCESS_DENIED
        {19, CFileException::ACCESS_DENIED},       // ERROR_WRITE_PROTECT
        {80, CFileException::ACCESS_DENIED},       // ERROR_FILE_EXISTS
        {183, CFileException::ACCESS_DENIED},      // ERROR_ALREADY_EXISTS
        {6, CFileException::FILE_NOT_FOUND},       // ERROR_INVALID_HANDLE, as the library has it
        {11, CFileException::INVALID_FILE},        // ERROR_BAD_FORMAT
        {16, CFileException::REMOVE_CURRENT_DIR},  // ERROR_CURRENT_DIRECTORY
        {145, CFileException::REMOVE_CURRENT_DIR}, // ERROR_DIR_NOT_EMPTY
        {25, CFileException::BAD_SEEK},            // ERROR_SEEK
        {131, CFileException::BAD_SEEK},           // ERROR_NEGATIVE_SEEK
        {21, CFileException::HARD_IO},             // ERROR_NOT_READY
        {23, CFileException::HARD_IO},             // ERROR_CRC
        {32, CFileException::SHARING_VIOLATION},   // ERROR_SHARING_VIOLATION
        {33, CFileException::LOCK_VIOLATION},      // ERROR_LOCK_VIOLATION
        {112, CFileException::DISK_FULL},          // ERROR_DISK_FULL
        {39, CFileException::DISK_FULL},           // ERROR_HANDLE_DISK_FULL
        {38, CFileException::END_OF_FILE},         // ERROR_HANDLE_EOF
        {87, CFileException::GENERIC},             // ERROR_INVALID_PARAMETER
        {8, CFileException::GENERIC},              // ERROR_NOT_ENOUGH_MEMORY
    };
#else
    const std::vector<Case> cases = {
        {0, CFileException::NONE},
        {ENOENT, CFileException::FILE_NOT_FOUND},
        {EACCES, CFileException::ACCESS_DENIED},
        {EPERM, CFileException::ACCESS_DENIED},
        {ENOSPC, CFileException::DISK_FULL},
        {EDQUOT, CFileException::DISK_FULL},
        {EMFILE, CFileException::TOO_MANY_OPEN_FILES},
        {ENFILE, CFileException::TOO_MANY_OPEN_FILES},
        {ENOTDIR, CFileException::BAD_PATH},
        {ENAMETOOLONG, CFileException::BAD_PATH},
        {EIO, CFileException::HARD_IO},
        {EBADF, CFileException::INVALID_FILE},
        {ESPIPE, CFileException::BAD_SEEK},
        {EBUSY, CFileException::SHARING_VIOLATION},
        {ENOLCK, CFileException::LOCK_VIOLATION},
        {EINVAL, CFileException::GENERIC},
        {ENOMEM, CFileException::GENERIC},
    };
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        EXPECT_EQ(CFileException::OsErrorToCause(c.err), c.cause);
        const CFileException e = CFileException::FromErrno(c.err, "/a/b");
        EXPECT_EQ(e.m_cause, c.cause);
        EXPECT_EQ(e.m_lOsError, c.err);
        EXPECT_EQ(e.m_strFileName, "/a/b");
    }
}

TEST_F(CFileTest, OpenFailuresCarryTheirCause) {
    EXPECT_EQ(OpenCause(Path("missing"), CFile::MODE_READ), CFileException::FILE_NOT_FOUND);
    // Creating in a folder that does not exist is a wrong path, as on the original platform.
    EXPECT_EQ(OpenCause(Path("no/such/file"), CFile::MODE_CREATE | CFile::MODE_WRITE),
              CFileException::BAD_PATH);
    Put(Path("plain"), "x");
    EXPECT_EQ(OpenCause(Path("plain/inside"), CFile::MODE_READ), CFileException::BAD_PATH);
    EXPECT_EQ(OpenCause(m_dir, CFile::MODE_READ_WRITE), CFileException::ACCESS_DENIED);
    EXPECT_THROW(CFile(Path("missing"), CFile::MODE_READ), CFileException);
}

TEST_F(CFileTest, CreateTruncatesUnlessToldNotTo) {
    const std::string path = Path("f");
    Put(path, "old content");
    {
        CFile keep(path, CFile::MODE_CREATE | CFile::MODE_NO_TRUNCATE | CFile::MODE_READ_WRITE);
        EXPECT_EQ(keep.GetLength(), 11u);
        EXPECT_EQ(keep.SeekToEnd(), 11u);
        keep.Write("!", 1);
        keep.Flush();
    }
    EXPECT_EQ(Content(path), "old content!");
    {
        CFile replace(path, CFile::MODE_CREATE | CFile::MODE_WRITE);
        replace.Write("new", 3);
        replace.Close();
        EXPECT_FALSE(replace.IsOpen());
    }
    EXPECT_EQ(Content(path), "new");
}

TEST_F(CFileTest, ReadSeekAndCutBack) {
    const std::string path = Path("f");
    CFile file(path, CFile::MODE_CREATE | CFile::MODE_READ_WRITE);
    file.Write("0123456789", 10);
    file.SetLength(4);
    EXPECT_EQ(file.GetLength(), 4u);
    file.Seek(1);
    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 3u);
    EXPECT_EQ(std::string(buffer), "123");
    const CFileStatus status = file.GetStatus();
    EXPECT_TRUE(status.m_bRegular);
    EXPECT_EQ(status.m_size, 4u);
}

TEST_F(CFileTest, WriteToAFullDeviceIsDiskFull) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no device that is always full (/dev/full)";
#endif
    CFile full("/dev/full", CFile::MODE_WRITE);
    try {
        full.Write("x", 1);
        ADD_FAILURE() << "the write succeeded";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::DISK_FULL);
        EXPECT_EQ(e.m_strFileName, "/dev/full");
    }
}

TEST_F(CFileTest, NamesAndStatus) {
    const std::string a = Path("a");
    Put(a, "abc");
    CFile::Link(a, Path("b"));
    EXPECT_EQ(Content(Path("b")), "abc");
    CFile::Rename(a, Path("c"));
    CFile::Remove(Path("b"));
    CFileStatus status;
    int err = 0;
    EXPECT_FALSE(CFile::GetStatus(a, status, &err));
    EXPECT_TRUE(CFileException::IsNotFoundError(err)) << err;
    ASSERT_TRUE(CFile::GetStatus(Path("c"), status, &err));
    EXPECT_TRUE(status.m_bRegular);
    EXPECT_EQ(status.m_size, 3u);
    ASSERT_TRUE(CFile::GetStatus(m_dir, status));
    EXPECT_TRUE(status.m_bDirectory);
    CFile::SyncFolderOf(Path("c"));
    try {
        CFile::Rename(a, Path("d"));
        ADD_FAILURE() << "renamed a missing file";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::FILE_NOT_FOUND);
        EXPECT_EQ(e.m_strFileName, a);
    }
    EXPECT_THROW(CFile::Remove(a), CFileException);
    EXPECT_THROW(CFile::Link(Path("c"), Path("c")), CFileException);
}

// What a rewrite of the log relies on: a file that another program holds open can be renamed
// away, the path then takes a new file, and the open file keeps its content. Replacing an open
// file by a rename works on POSIX only.
TEST_F(CFileTest, AnOpenFileIsRenamedAwayAndItsPathTakesAnother) {
    const std::string log = Path("log");
    const std::string backup = Path("log.bak");
    const std::string temp = Path("log.sav");
    Put(log, "old");
    Put(temp, "new");
    CFile held(log, CFile::MODE_READ_WRITE | CFile::SHARE_DENY_NONE);
    CFile::Rename(log, backup);
    CFile::Rename(temp, log);
    EXPECT_EQ(Content(log), "new");
    EXPECT_EQ(Content(backup), "old");
    char buffer[8] = {};
    EXPECT_EQ(held.ReadAt(0, buffer, sizeof buffer), 3u);
    EXPECT_EQ(std::string(buffer), "old");
    CFileStatus atPath;
    ASSERT_TRUE(CFile::GetStatus(log, atPath));
    EXPECT_FALSE(held.GetStatus().IsSameFile(atPath));

    CFile open(log, CFile::MODE_READ | CFile::SHARE_DENY_NONE);
    Put(temp, "newer");
    if (CFile::ReplacesOpenFiles()) {
        CFile::Rename(temp, log);
        EXPECT_EQ(Content(log), "newer");
    } else {
        EXPECT_THROW(CFile::Rename(temp, log), CFileException);
        EXPECT_EQ(Content(log), "new");
    }
}

} // namespace
