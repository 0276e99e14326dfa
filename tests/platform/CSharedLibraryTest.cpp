// A library opened at run time: a library that is not there and a symbol that it lacks each
// leave it unusable with a one-line reason that names them; what was found stays usable for
// as long as the process runs.
#include "platform/CSharedLibrary.h"

#include <gtest/gtest.h>

#include <string>

TEST(CSharedLibrary, ALibraryThatIsNotThereIsUnusableAndSaysWhyInOneLine) {
    const std::string name = "libringtrace-no-such-library.so.9";
    CSharedLibrary library(name);
    EXPECT_FALSE(library.Usable());
    EXPECT_EQ(library.FileName(), name);
    EXPECT_EQ(library.Symbol("RingtraceStandInAnswer"), nullptr);
    const std::string& why = library.Problem();
    EXPECT_EQ(why.rfind(name + " could not be loaded (", 0), 0u) << why;
    EXPECT_GT(why.size(), (name + " could not be loaded ()").size()) << why; // the system's words
    EXPECT_EQ(why.back(), ')') << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
}

#ifdef RINGTRACE_STAND_IN_LIBRARY
TEST(CSharedLibrary, FindsFunctionsAndDataAndAMissingSymbolMakesItUnusable) {
    int (*answer)() = nullptr;
    {
        CSharedLibrary library(RINGTRACE_STAND_IN_LIBRARY);
        ASSERT_TRUE(library.Usable()) << library.Problem();
        EXPECT_TRUE(library.Problem().empty());
        library.Find(answer, "RingtraceStandInAnswer");
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer(), 42);
        const int* data = nullptr;
        library.Find(data, "RingtraceStandInData");
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(*data, 7);

        // A second owner of the same library finds the same code.
        CSharedLibrary again(RINGTRACE_STAND_IN_LIBRARY);
        EXPECT_EQ(again.Symbol("RingtraceStandInAnswer"), reinterpret_cast<void*>(answer));

        void (*missing)() = nullptr;
        library.Find(missing, "pa_stream_new");
        EXPECT_EQ(missing, nullptr);
        EXPECT_FALSE(library.Usable());
        EXPECT_TRUE(again.Usable()); // each owner's state is its own
        const std::string why = library.Problem();
        EXPECT_NE(why.find(std::string(RINGTRACE_STAND_IN_LIBRARY) + " could not be loaded ("),
                  std::string::npos)
            << why;
        EXPECT_NE(why.find("pa_stream_new"), std::string::npos) << why;
        // The first missing symbol is the one told.
        EXPECT_EQ(library.Symbol("mosquitto_new"), nullptr);
        EXPECT_EQ(library.Problem(), why);
    }
    // Both owners are gone; the library is still mapped.
    EXPECT_EQ(answer(), 42);
}
#endif
