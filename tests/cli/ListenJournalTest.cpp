// listen's output as the system journal takes it from a service: standard output a pipe, each
// call one line as it arrives, even when the line sends control characters in the caller's
// number, and no colour or other terminal codes anywhere.
#include "cli/CCliProcess.h"
#include "decoder/DecoderTestSupport.h"
#include "receiver/CPtyLine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

std::vector<std::uint8_t> Message(const std::string& number) {
    const std::string m = decoder_test::CallSetup(decoder_test::Param(1, "03141530") +
                                                  decoder_test::Param(2, number));
    return {m.begin(), m.end()};
}

TEST(ListenJournalTest, EachCallIsOneLineAsItArrives) {
    CPtyLine pty;
    CCliProcess listen({"listen", "--device", pty.SlavePath()});
    ASSERT_TRUE(listen.WaitForErrorText("listening on", 20s)) << listen.ErrorText();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!pty.SlaveLockedByOther() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    const std::vector<std::string> numbers = {"84951234567", std::string("12\n34\r\x1B[31m")};
    for (const std::string& number : numbers) {
        pty.Play(Seizure(30));
        pty.Quiet(150ms);
        pty.Play(Message(number));
        // Each call is out at once (not held in a buffer until the pipe's buffer fills).
        const std::string line = listen.ReadLine(20s);
        ASSERT_FALSE(line.empty()) << "no line for " << number;
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
        EXPECT_EQ(line.find('\x1B'), std::string::npos) << line;
        EXPECT_NE(line.find("(received, "), std::string::npos) << line;
        pty.Quiet(1500ms);
    }
    listen.Signal(SIGTERM);
    EXPECT_EQ(listen.Wait(20s), 0);
    EXPECT_EQ(listen.OutputText(), "");
    EXPECT_EQ(listen.ErrorText().find('\x1B'), std::string::npos);
}

} // namespace
