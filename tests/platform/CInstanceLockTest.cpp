// The one-instance lock: one holder at a time, and a holder that dies in any way (here killed,
// as a crash would end it) leaves the lock free for the next start.
#include "platform/CInstanceLock.h"

#include "support/CChildProcess.h"
#include "support/CTempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

TEST(CInstanceLockTest, OneHolderAtATimeAndNoneLeftBehindByAKilledOne) {
    if (const std::string role = test_support::ChildRole(); !role.empty()) {
        // The child's part: holds the lock at "<lock path>", says so, and waits to be killed.
        CInstanceLock held;
        if (held.Take(role) != CInstanceLock::ETake::Held) {
            std::_Exit(2);
        }
        std::ofstream(role + ".held") << "held";
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
    test_support::CTempFolder folder("rt-lock-");
    const std::string path = folder.Path() + "/instance.lock";
    {
        CInstanceLock first;
        ASSERT_EQ(first.Take(path), CInstanceLock::ETake::Held);
        EXPECT_TRUE(first.IsHeld());
        CInstanceLock second;
        EXPECT_EQ(second.Take(path), CInstanceLock::ETake::Busy);
        EXPECT_FALSE(second.IsHeld());
    }
    {
        CInstanceLock again;
        EXPECT_EQ(again.Take(path), CInstanceLock::ETake::Held); // released with its holder
    }

    test_support::CChildProcess child(path);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(path + ".held") && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(std::filesystem::exists(path + ".held")) << "the child took no lock";
    CInstanceLock whileHeld;
    EXPECT_EQ(whileHeld.Take(path), CInstanceLock::ETake::Busy);
    child.Kill();
    EXPECT_EQ(child.Wait(), -1);
    CInstanceLock afterTheCrash;
    EXPECT_EQ(afterTheCrash.Take(path), CInstanceLock::ETake::Held);

    CInstanceLock nowhere;
    EXPECT_EQ(nowhere.Take(folder.Path() + "/missing/instance.lock"),
              CInstanceLock::ETake::CannotOpen);
}

} // namespace
