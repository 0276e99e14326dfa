// The sound libraries' tables: each opens the library of the build by its SONAME with every
// function it lists; a library that is not there, or one there without the functions, is
// unusable, and the sound's answer says which library and why.
#include "audio/CPulseLibrary.h"
#include "audio/CSndfileLibrary.h"
#include "audio/CSoundProblem.h"
#include "audio/CSoxrLibrary.h"
#include "audio/CSpandspLibrary.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>

namespace {

struct CTable {
    const char* fileName; // the build's
    const char* stem;     // what the SONAME starts with
    const char* firstFunction;
    // Shared: each table is deleted as what it is.
    std::function<std::shared_ptr<const CSharedLibrary>(const std::string&)> open;
};

template <typename T> std::shared_ptr<const CSharedLibrary> Open(const std::string& fileName) {
    return std::make_shared<const T>(fileName);
}

const CTable kTables[] = {
    {CPulseLibrary::FILE_NAME, "libpulse.so.", "pa_threaded_mainloop_new", Open<CPulseLibrary>},
    {CSndfileLibrary::FILE_NAME, "libsndfile.so.", "sf_open", Open<CSndfileLibrary>},
    {CSoxrLibrary::FILE_NAME, "libsoxr.so.", "soxr_io_spec", Open<CSoxrLibrary>},
    {CSpandspLibrary::FILE_NAME, "libspandsp.so.", "fsk_tx_init", Open<CSpandspLibrary>},
};

} // namespace

TEST(SoundLibraries, TheBuildsLibrariesOpenWithEveryFunction) {
    for (const CTable& table : kTables) {
        EXPECT_EQ(std::string(table.fileName).rfind(table.stem, 0), 0u) << table.fileName;
        const auto library = table.open(table.fileName);
        EXPECT_TRUE(library->Usable()) << library->Problem();
    }
    const CSpandspLibrary spandsp;
    ASSERT_NE(spandsp.preset_fsk_specs, nullptr);
    EXPECT_EQ(spandsp.preset_fsk_specs[FSK_V23CH1].freq_one, 1300); // the data, not just a name
}

TEST(SoundLibraries, ALibraryNotThereIsSoundNotAvailableNamingIt) {
    for (const CTable& table : kTables) {
        const std::string name = std::string(table.stem) + "99";
        const auto library = table.open(name);
        EXPECT_FALSE(library->Usable()) << name;
        const CSoundProblem problem = SoundLibraryProblem(*library);
        EXPECT_EQ(problem.error, ENOSYS);
        EXPECT_EQ(
            problem.text.rfind("sound is not available: " + name + " could not be loaded (", 0), 0u)
            << problem.text;
    }
}

#ifdef RINGTRACE_STAND_IN_LIBRARY
TEST(SoundLibraries, ALibraryWithoutTheFunctionsIsUnusableNamingTheFirstMissing) {
    for (const CTable& table : kTables) {
        const auto library = table.open(RINGTRACE_STAND_IN_LIBRARY);
        EXPECT_FALSE(library->Usable()) << table.fileName;
        EXPECT_NE(library->Problem().find(table.firstFunction), std::string::npos)
            << library->Problem();
    }
}
#endif
