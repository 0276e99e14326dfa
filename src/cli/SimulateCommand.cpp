// ringtrace-cli simulate: plays caller-ID bursts into a serial line the way the demodulator
// delivers them: a channel seizure (a run of 0x55), a quiet mark gap, then the message bytes,
// each byte paced at 1200-baud 8N1 timing (10 bits, 8.333 ms) against absolute deadlines.
//
// With --pty it makes a pseudo-terminal, prints the slave's path as the first line of standard
// output, waits until a reader has opened the slave (and a moment more, as a reader clears its
// input when it opens the line), plays, and keeps the pty a while after the last byte so that
// the reader takes every byte before the hang-up.
#include "audio/CFskLineSignal.h"
#include "audio/CRecording.h"
#include "cli/CliErrors.h"
#include "cli/Commands.h"
#include "cli/HexText.h"
#include "cli/LineOptions.h"
#include "cli/UserProfile.h"
#include "decoder/ClipMessageFormat.h"
#include "platform/CClock.h"
#include "platform/CPseudoTerminal.h"
#include "platform/CStopSignalPipe.h"
#include "platform/CWritableLine.h"
#include "platform/Cp1251.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Ten bits at 1200 baud take 10/1200 s = 8,333,333.3 ns. The dropped third of a nanosecond adds up
// to about 333 ns over 1000 bytes, far below one bit time.
constexpr long long kByteNs = 8'333'333;   // one byte of 1200-baud 8N1
constexpr long long kReaderSettleMs = 200; // a reader's open-time flush comes after its open
constexpr long long kReaderPollMs = 20;

// CLI11 fills these fields while it parses, so the values here are the defaults of absent options.
// The help texts in AddSimulateCommand repeat several of them and must change along with them. The
// Option pointers are set when the command is registered, and RunSimulate dereferences them
// without a null check.
struct CSimulateArguments {
    CLineOptions line;
    bool pty = false;
    std::string link;
    bool noWait = false;
    bool dryRun = false;
    std::vector<std::string> hex;
    std::string number, name, date, redirecting, withheld, nameWithheld, called;
    bool noDate = false;
    long long seizure = 30;
    long long markMs = 150;
    long long calls = 1;
    long long pauseMs = 3000;
    long long noise = 0;
    long long stray = 0;
    unsigned seed = 0;
    long long lingerMs = 1000;
    std::string wav;
    std::string standard = "v23";
    double levelDbm0 = -20;
    double snrDb = 0;
    long long rate = 8000;
    // The option is kept beside its value because count() tells a given "--seed 0" from no seed at
    // all; the value alone is 0 in both cases.
    CLI::Option* seedOption = nullptr;
    CLI::Option* snrOption = nullptr;
    std::vector<CLI::Option*> fieldOptions;
};

// The bytes go out exactly as typed: no length byte or checksum is added or checked, so malformed
// messages can be sent on purpose. Empty text is refused.
Bytes ParseHexMessage(const std::string& text) {
    const CHexBytes hex = ParseHex(text, " :-");
    if (hex.notHex) {
        throw CUsageError("--hex '" + text + "' holds a character that is not a hex digit");
    }
    if (!hex.Whole() || hex.bytes.empty()) {
        throw CUsageError("--hex '" + text + "' needs a whole number of bytes, at least one");
    }
    return hex.bytes;
}

// The result is the ASCII letter itself, 0x4F or 0x50, which are the two values the decoder lists
// for parameters 4 and 8.
std::uint8_t AbsenceReason(const std::string& option, const std::string& value) {
    if (value == "O" || value == "o" || value == "unavailable") {
        return 'O';
    }
    if (value == "P" || value == "p" || value == "private") {
        return 'P';
    }
    throw CUsageError(option + " takes O (unavailable) or P (private), not '" + value + "'");
}

// Each part is padded to two digits, so the result has the eight characters that BuildMessage
// demands: 14 March, 15:30 gives "03141530".
std::string NowAsMonthDayTime() {
    const CLocalTime t = CClock::System().Now();
    char text[32];
    std::snprintf(text, sizeof text, "%02u%02u%02u%02u", t.wMonth, t.wDay, t.wHour, t.wMinute);
    return text;
}

// A call-setup message from the given parameters, in the order an exchange sends them, with
// its length byte and checksum.
Bytes BuildMessage(const CSimulateArguments& a) {
    Bytes body;
    // Appends one parameter as identifier, length and value: add(0x02, "1234", ...) gives 02 04 31
    // 32 33 34. The length has a single byte, so the size is checked before the cast; a value of
    // 256 bytes would otherwise be announced as 0 long.
    const auto add = [&body](std::uint8_t id, const std::string& value, const char* option) {
        if (value.size() > 255) {
            throw CUsageError(std::string(option) + " is longer than 255 bytes");
        }
        body.push_back(id);
        body.push_back(static_cast<std::uint8_t>(value.size()));
        body.insert(body.end(), value.begin(), value.end());
    };
    if (!a.noDate) {
        const std::string date = a.date.empty() ? NowAsMonthDayTime() : a.date;
        // Only the length is checked here, and the characters are sent as typed. The decoder takes
        // parameter 1 at exactly 8 bytes and reports any other length as an error.
        if (date.size() != 8) {
            throw CUsageError("--date takes 8 characters MMDDhhmm, such as 03141530");
        }
        add(0x01, date, "--date");
    }
    if (!a.number.empty()) {
        add(0x02, a.number, "--number");
    }
    if (!a.called.empty()) {
        add(0x03, a.called, "--called");
    }
    if (!a.withheld.empty()) {
        add(0x04, std::string(1, static_cast<char>(AbsenceReason("--withheld", a.withheld))),
            "--withheld");
    }
    if (!a.name.empty()) {
        // Names travel in cp1251, so the 255-byte limit applies to the converted text, not to the
        // UTF-8 typed. The decoder takes at most 50 bytes for parameter 7 and shows a longer name
        // as a wrong length.
        add(0x07, Utf8ToCp1251(a.name), "--name");
    }
    if (!a.nameWithheld.empty()) {
        add(0x08,
            std::string(1, static_cast<char>(AbsenceReason("--name-withheld", a.nameWithheld))),
            "--name-withheld");
    }
    if (!a.redirecting.empty()) {
        add(0x1A, a.redirecting, "--redirecting");
    }
    // This check comes before the body size is narrowed to the one length byte of the message.
    if (body.size() > CLIP_MAX_BODY) {
        throw CUsageError("the message body is " + std::to_string(body.size()) +
                          " bytes; at most " + std::to_string(CLIP_MAX_BODY) + " fit");
    }
    Bytes message;
    // The three extra bytes are the message type, the length and the checksum.
    message.reserve(body.size() + 3);
    message.push_back(CLIP_CALL_SETUP);
    message.push_back(static_cast<std::uint8_t>(body.size()));
    message.insert(message.end(), body.begin(), body.end());
    // The checksum covers the type, the length and the whole body, so it must be computed after
    // they are in place and appended last.
    message.push_back(ClipChecksum(message.data(), message.size()));
    return message;
}

// Yields one message for each --hex in the order given, or a single message built from the fields.
// --no-date counts as a field, so given alone it makes a message with an empty body: type, length
// 0 and checksum.
std::vector<Bytes> Messages(const CSimulateArguments& a) {
    const bool fields = std::any_of(a.fieldOptions.begin(), a.fieldOptions.end(),
                                    [](const CLI::Option* o) { return o->count() > 0; });
    if (!a.hex.empty() && fields) {
        throw CUsageError("give either --hex or the message fields (--number, --name, ...)");
    }
    if (a.hex.empty() && !fields) {
        throw CUsageError("give the message: --hex HEX, or fields such as --number or --withheld");
    }
    std::vector<Bytes> messages;
    for (const std::string& h : a.hex) {
        messages.push_back(ParseHexMessage(h));
    }
    if (messages.empty()) {
        messages.push_back(BuildMessage(a));
    }
    return messages;
}

// Both bounds are allowed values.
void CheckRange(long long value, long long low, long long high, const char* option) {
    if (value < low || value > high) {
        throw CUsageError(std::string(option) + " must lie from " + std::to_string(low) + " to " +
                          std::to_string(high));
    }
}

// The steady clock keeps the pacing unaffected when the system time is set.
// CStopRequest::SleepUntil turns these numbers back into moments of the same clock, so both must
// keep using it.
long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// SIGINT and SIGTERM end the command: a sleep or a write under way is cut short.
class CStopRequest {
public:
    // Returns normally when no stop was requested, which lets a caller retry an interrupted write.
    // The exception unwinds RunSimulate, so the link is removed and the line closed on the way
    // out.
    void Stopped() {
        if (m_signals.Requested()) {
            throw CCommandFailure("interrupted");
        }
    }

    // Sleeps until an absolute moment of the monotonic clock; a stop request ends the sleep.
    void SleepUntil(long long ns) {
        const std::chrono::steady_clock::time_point at{std::chrono::nanoseconds(ns)};
        if (!m_signals.SleepUntil(at)) {
            throw CCommandFailure("interrupted");
        }
    }

private:
    CStopSignalPipe m_signals{CStopSignalPipe::ECalls::Interrupt};
};

// Writes bytes one at a time on the line's byte clock.
class CPacedLine {
public:
    // The clock starts at construction and the first byte is due at once. Any wait between
    // construction and Play would leave deadlines in the past, and the first bytes would go out in
    // a rush to catch up.
    CPacedLine(CWritableLine& line, CStopRequest& stop)
        : m_line(line), m_stop(stop), m_next(NowNs()) {}

    void Play(const Bytes& bytes) {
        for (const std::uint8_t b : bytes) {
            // Deadlines are absolute: m_next moves on by one byte time from the previous deadline,
            // not from the moment of writing. A byte sent 2 ms late therefore doesn't delay the
            // following ones, and sleep errors don't add up.
            m_stop.SleepUntil(m_next);
            for (;;) {
                const int error = m_line.WriteByte(b);
                if (error == 0) {
                    break;
                }
                // A signal interrupted the write. Unless it asked for a stop, the same byte is
                // tried again, so none is lost from the message.
                if (error == EINTR) {
                    m_stop.Stopped();
                    continue;
                }
                throw CCommandFailure("writing to the line failed: " + SystemErrorText(error));
            }
            m_lastWrite = NowNs();
            m_next += kByteNs;
        }
    }

    // Silence on the line: the next byte ends its frame this long after the last byte did.
    void Quiet(long long ms) { m_next = std::max(m_next, m_lastWrite) + ms * 1'000'000; }

private:
    CWritableLine& m_line;
    CStopRequest& m_stop;
    long long m_next;
    // Lets Quiet measure from the real last write when that ran late. In the normal case m_next is
    // larger: a byte written at 0 ms leaves m_next at 8.33 ms, and Quiet(150) makes the next byte
    // due at 158.33 ms. If the write was held up until 50 ms, it is due at 200 ms, so the gap
    // isn't shortened.
    long long m_lastWrite = 0;
};

// Removes the symlink of --link when the command ends.
class CLinkGuard {
public:
    // An empty link makes the guard do nothing, so RunSimulate can create it in every case. If the
    // constructor throws, the destructor doesn't run and nothing is removed.
    CLinkGuard(const std::string& link, const std::string& target) : m_link(link) {
        if (m_link.empty()) {
            return;
        }
        std::error_code ec;
        // Only a symlink is replaced, including a dangling one left by a run that was killed. An
        // ordinary file of that name stays, and create_symlink then fails and reports it. That
        // call sets ec anew, so an error of the removal is not what gets tested below.
        if (std::filesystem::is_symlink(m_link, ec)) {
            std::filesystem::remove(m_link, ec);
        }
        std::filesystem::create_symlink(target, m_link, ec);
        if (ec) {
            throw CCommandFailure("cannot make the link " + m_link + ": " + ec.message());
        }
    }
    // Also runs while an exception such as "interrupted" unwinds, so it uses the error_code form,
    // and a failed removal is ignored.
    ~CLinkGuard() {
        if (!m_link.empty()) {
            std::error_code ec;
            std::filesystem::remove(m_link, ec);
        }
    }
    // A copy would remove the link when it is destroyed, while the original still needs it.
    CLinkGuard(const CLinkGuard&) = delete;
    CLinkGuard& operator=(const CLinkGuard&) = delete;

private:
    std::string m_link;
};

std::unique_ptr<CPseudoTerminal> OpenPty() {
    CPseudoTerminal::CFailure failure;
    std::unique_ptr<CPseudoTerminal> pty = MakePseudoTerminal(failure);
    if (!pty) {
        throw CCommandFailure((failure.step == CPseudoTerminal::CFailure::EStep::Make
                                   ? "cannot make a pseudo-terminal: "
                                   : "cannot name the pseudo-terminal: ") +
                              SystemErrorText(failure.error));
    }
    return pty;
}

// Waits until a reader has the slave open, and for its open-time flush.
void WaitForReader(const CPseudoTerminal& pty, CStopRequest& stop) {
    // There is no time limit: this polls every 20 ms until a reader comes or a stop request throws
    // out of the sleep.
    while (!pty.HasReader()) {
        stop.SleepUntil(NowNs() + kReaderPollMs * 1'000'000);
    }
    // Bytes sent before the reader's flush would be thrown away, and the start of the first burst
    // with them.
    stop.SleepUntil(NowNs() + kReaderSettleMs * 1'000'000);
}

std::unique_ptr<CWritableLine> OpenLineForWriting(const std::string& device) {
    int error = 0;
    std::unique_ptr<CWritableLine> line = OpenWritableSerialLine(device, error);
    if (!line) {
        throw CCommandFailure(error == ENOTTY
                                  ? device + " is not a serial line"
                                  : "cannot open " + device + ": " + SystemErrorText(error));
    }
    return line;
}

// Flips one bit in each of count different bytes, or in every byte when count exceeds the
// message's size. Changes the message in place, so callers pass a copy.
void Damage(Bytes& message, long long count, std::mt19937& rng) {
    std::vector<std::size_t> places(message.size());
    for (std::size_t i = 0; i < places.size(); ++i) {
        places[i] = i;
    }
    // Taking the first n of the shuffled indexes makes the places distinct; places drawn
    // independently could repeat, and a second flip might undo the first. The shuffle draws from
    // rng even when count is 0.
    std::shuffle(places.begin(), places.end(), rng);
    const auto n = std::min<std::size_t>(places.size(), static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < n; ++i) {
        message[places[i]] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
    }
}

// 0x55 is drawn again instead of kept, since it would look like part of the seizure that follows.
// The result still has exactly count bytes.
Bytes StrayBytes(long long count, std::mt19937& rng) {
    Bytes bytes;
    while (static_cast<long long>(bytes.size()) < count) {
        const auto b = static_cast<std::uint8_t>(rng() & 0xFF);
        if (b != CLIP_SEIZURE_BYTE) {
            bytes.push_back(b);
        }
    }
    return bytes;
}

// Quiet before the first burst and after the last one of a recording.
constexpr double kRecordingLeadMs = 500, kRecordingTailMs = 1000;
// Mark bits after a message's last character, as exchanges send them.
constexpr std::size_t kTrailingMarkBits = 5;

// The bursts as the line's sound, written to a recording instead of played.
void WriteBursts(const CSimulateArguments& a, const std::vector<Bytes>& messages,
                 std::mt19937& rng) {
    // The options that matter only for a recording are checked here, so they go unchecked when the
    // bursts are played into a line.
    const auto standard = FskStandardNamed(a.standard);
    if (!standard) {
        throw CUsageError("--standard takes v23 or bell202, not '" + a.standard + "'");
    }
    if (a.levelDbm0 < -60 || a.levelDbm0 > 3) {
        throw CUsageError("--level must lie from -60 to 3 dBm0");
    }
    // The default of 0 dB is itself a valid ratio, so only count() shows whether noise was asked
    // for.
    if (a.snrOption->count() > 0 && (a.snrDb < -10 || a.snrDb > 100)) {
        throw CUsageError("--snr must lie from -10 to 100 dB");
    }
    CheckRange(a.rate, 4000, 192'000, "--rate");
    // The lambda is called at once; it lets the line be built in place while a missing sound
    // library becomes a command failure, with exit status 1.
    CFskLineSignal line = [&] {
        try {
            return CFskLineSignal(*standard, a.levelDbm0);
        } catch (const std::runtime_error& e) { // no sound library
            throw CCommandFailure(e.what());
        }
    }();
    line.Quiet(kRecordingLeadMs);
    for (long long call = 0; call < a.calls; ++call) {
        for (std::size_t i = 0; i < messages.size(); ++i) {
            // The pause goes before each burst except the very first, so the recording ends with
            // the tail alone.
            if (call > 0 || i > 0) {
                line.Quiet(static_cast<double>(a.pauseMs));
            }
            // A fresh copy for each call keeps damage from piling up over repeated calls, and each
            // call gets its own random damage.
            Bytes message = messages[i];
            Damage(message, a.noise, rng);
            line.Characters(StrayBytes(a.stray, rng));
            line.Characters(Bytes(static_cast<std::size_t>(a.seizure), CLIP_SEIZURE_BYTE));
            // Multiplying first matters, as 1200 / 1000 is 1 in whole numbers. The default 150 ms
            // gives 180 mark bits; fractions are dropped, so 1 ms gives 1 bit.
            line.MarkBits(static_cast<std::size_t>(a.markMs * 1200 / 1000));
            line.Characters(message);
            line.MarkBits(kTrailingMarkBits);
            std::cerr << "sent " << HexUpper(message.data(), message.size()) << std::endl;
        }
    }
    line.Quiet(kRecordingTailMs);
    const std::optional<double> snr =
        a.snrOption->count() > 0 ? std::optional<double>(a.snrDb) : std::nullopt;
    // The noise seed is drawn from the same generator, so --seed also repeats the noise. An empty
    // result means that the file was written.
    const std::string failure = WriteRecording(
        a.wav, line.Samples(snr, static_cast<std::uint32_t>(rng())), static_cast<int>(a.rate));
    if (!failure.empty()) {
        throw CCommandFailure(failure);
    }
}

// Checks ranges and messages first, so a usage error there appears before a line is opened. Then
// one of three ways is taken: a dry run prints, --wav writes a recording, and otherwise the bursts
// are played live. Failures leave as exceptions, which main turns into exit status 2 for usage and
// 1 for the rest.
int RunSimulate(const CSimulateArguments& a) {
    CheckRange(a.seizure, 0, 1000, "--seizure");
    CheckRange(a.markMs, 0, 60'000, "--mark");
    CheckRange(a.calls, 1, 100'000, "--calls");
    CheckRange(a.pauseMs, 0, 3'600'000, "--pause");
    CheckRange(a.noise, 0, 255, "--noise");
    CheckRange(a.stray, 0, 1000, "--stray");
    CheckRange(a.lingerMs, 0, 60'000, "--linger");
    const std::vector<Bytes> messages = Messages(a);
    // Counts the destinations given. Playing needs exactly one, while a dry run may also do
    // without.
    const std::size_t lines = a.line.Given() + (a.pty ? 1 : 0) + (a.wav.empty() ? 0 : 1);
    if (a.dryRun) {
        if (lines > 1) {
            throw CUsageError("give at most one of --port, --device, --pty and --wav");
        }
        // The messages are printed before any --noise damage, which is applied only when they are
        // played or recorded.
        for (const Bytes& m : messages) {
            std::cout << HexUpper(m.data(), m.size()) << '\n';
        }
        return 0;
    }
    if (lines != 1) {
        throw CUsageError("give exactly one of --port, --device, --pty and --wav");
    }
    if (!a.wav.empty()) {
        // With --seed, the same options give the same damage and stray bytes on each run;
        // otherwise the seed differs from run to run.
        std::mt19937 rng(a.seedOption->count() > 0 ? a.seed : std::random_device{}());
        WriteBursts(a, messages, rng);
        return 0;
    }
    if (!a.link.empty() && !a.pty) {
        throw CUsageError("--link goes with --pty");
    }

    // The declaration order matters, as destruction runs backwards: the link goes first, then the
    // line or pty it may point to, and the stop handling last.
    CStopRequest stop;
    std::unique_ptr<CPseudoTerminal> pty;
    std::unique_ptr<CWritableLine> device;
    if (a.pty) {
        pty = OpenPty();
    } else {
        // The desktop program's settings are opened only for --port, to find the device behind the
        // port; --device needs no profile.
        device = OpenLineForWriting(a.line.portOption->count() > 0
                                        ? DeviceForPort(a.line.port, *OpenUserProfile())
                                        : a.line.device);
    }
    // Exactly one of the two pointers is set here, so the playing code below is the same for a pty
    // and a serial line.
    CWritableLine& line = pty ? *pty : *device;
    const std::string slavePath = pty ? pty->SlavePath() : std::string();
    // Made before the path is printed, so a script that has read the first line can open the link
    // at once.
    const CLinkGuard link(a.link, slavePath);
    if (a.pty) {
        // The flush is needed: through a pipe the path would stay in the buffer, and the script
        // would wait for it while this command waits for the script to open the slave.
        std::cout << slavePath << std::endl;
        if (!a.noWait) {
            WaitForReader(*pty, stop);
        }
    }

    std::mt19937 rng(a.seedOption->count() > 0 ? a.seed : std::random_device{}());
    // Created after the wait for the reader because its byte clock starts here.
    CPacedLine paced(line, stop);
    for (long long call = 0; call < a.calls; ++call) {
        for (std::size_t i = 0; i < messages.size(); ++i) {
            if (call > 0 || i > 0) {
                paced.Quiet(a.pauseMs);
            }
            Bytes message = messages[i];
            Damage(message, a.noise, rng);
            paced.Play(StrayBytes(a.stray, rng));
            paced.Play(Bytes(static_cast<std::size_t>(a.seizure), CLIP_SEIZURE_BYTE));
            // The mark is simply a time without bytes, as a byte line can't carry idle bits; a
            // recording spells them out with MarkBits instead.
            paced.Quiet(a.markMs);
            paced.Play(message);
            // Shows the bytes as sent, damage included, so that a test can compare them with what
            // the reader decoded.
            std::cerr << "sent " << HexUpper(message.data(), message.size()) << std::endl;
        }
    }
    if (a.pty) {
        stop.SleepUntil(NowNs() + a.lingerMs * 1'000'000);
    } else {
        line.Drain();
    }
    return 0;
}

} // namespace

void AddSimulateCommand(CLI::App& app, int& exitCode) {
    // The parser stores values into this object, and the callback runs during app.parse, after
    // this function has returned. The callback's copy of the pointer keeps the object alive until
    // then.
    auto args = std::make_shared<CSimulateArguments>();
    auto* cmd = app.add_subcommand(
        "simulate", "Play caller-ID bursts (seizure, mark, message) into a serial line at "
                    "1200-baud pacing, as a demodulator delivers them");
    args->line.AddTo(*cmd);
    cmd->add_flag("--pty", args->pty,
                  "Make a pseudo-terminal, print its path as the first line and play into it "
                  "once a reader has opened it");
    cmd->add_option("--link", args->link,
                    "With --pty: a symlink to the pty's path, removed at "
                    "the end");
    cmd->add_flag("--no-wait", args->noWait, "With --pty: play at once, without a reader");
    cmd->add_option("--linger", args->lingerMs,
                    "With --pty: ms the pty stays after the last byte (default 1000)");
    cmd->add_flag("--dry-run", args->dryRun, "Print each message as hex and play nothing");
    cmd->add_option("--hex", args->hex,
                    "Message bytes as hex, sent as given (repeat for several calls)");
    // This list decides what Messages counts as message fields. A new field option left out of it
    // would not conflict with --hex, and given alone it would be refused as no message.
    args->fieldOptions = {
        cmd->add_option("--number", args->number, "Calling number (parameter 2)"),
        cmd->add_option("--name", args->name, "Calling name (parameter 7)"),
        cmd->add_option("--date", args->date, "Date and time MMDDhhmm (parameter 1); default: now"),
        cmd->add_option("--called", args->called, "Called number (parameter 3)"),
        cmd->add_option("--redirecting", args->redirecting, "Redirecting number (parameter 26)"),
        cmd->add_option("--withheld", args->withheld,
                        "Why the number is absent: O unavailable, P private (parameter 4)"),
        cmd->add_option("--name-withheld", args->nameWithheld,
                        "Why the name is absent: O or P (parameter 8)"),
        cmd->add_flag("--no-date", args->noDate, "Leave the date and time out"),
    };
    cmd->add_option("--seizure", args->seizure, "Bytes of 0x55 in the seizure (default 30)");
    cmd->add_option("--mark", args->markMs, "Mark gap after the seizure in ms (default 150)");
    cmd->add_option("--calls", args->calls, "Times the messages are played (default 1)");
    cmd->add_option("--pause", args->pauseMs, "Quiet ms between calls (default 3000)");
    cmd->add_option("--noise", args->noise, "Message bytes damaged (one bit flipped) per call");
    cmd->add_option("--stray", args->stray, "Random bytes sent before each seizure");
    args->seedOption =
        cmd->add_option("--seed", args->seed, "Seed of --noise, --stray and --snr's noise");
    cmd->add_option("--wav", args->wav,
                    "Write the bursts as the line's sound to this WAV file (16-bit mono) "
                    "instead of playing them");
    cmd->add_option("--standard", args->standard,
                    "With --wav: v23 (1300/2100 Hz, the default) or bell202 (1200/2200 Hz)");
    cmd->add_option("--level", args->levelDbm0,
                    "With --wav: the bursts' power in dBm0 (default -20)");
    args->snrOption = cmd->add_option(
        "--snr", args->snrDb,
        "With --wav: white noise over the whole recording, this many dB below the bursts "
        "inside 300-3400 Hz (default: no noise)");
    cmd->add_option("--rate", args->rate, "With --wav: the sample rate in Hz (default 8000)");
    // exitCode is held by reference and must outlive the parse. Exceptions from RunSimulate pass
    // through app.parse to the handlers in main, and exitCode then stays as it was.
    cmd->callback([args, &exitCode] { exitCode = RunSimulate(*args); });
}
