// The file layer: the cause numbers that system errors map to, the open flags (create,
// truncate or keep), and failures that carry the cause and the file's name.
#include "platform/CFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class CFileTest : public ::testing::Test {
protected:
    CFileTest() {
        std::string pattern = (std::filesystem::temp_directory_path() / "rt-file-XXXXXX").string();
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    ~CFileTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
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

    std::string m_dir;
};

TEST_F(CFileTest, SystemErrorsMapToCauses) {
    struct Case {
        int err;
        int cause;
    };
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
    EXPECT_EQ(err, ENOENT);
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

} // namespace
