// Beep(frequency, duration): the short sound that answers a refused user action. It goes
// through the current beeper: the desktop program's tone player, or a recorder in tests. A
// beeper never makes its caller wait for the sound.
#pragma once

#include <utility>
#include <vector>

class CBeeper {
public:
    virtual ~CBeeper() = default;

    // Starts a tone of frequencyHz for durationMs and returns at once.
    virtual void Beep(unsigned frequencyHz, unsigned durationMs) = 0;

    // The beeper Beep uses: the one set last, else the process's tone player (CToneBeeper).
    static CBeeper& Default();
    // Makes beeper the default; nullptr returns to the tone player. The beeper must outlive
    // its use as the default.
    static void SetDefault(CBeeper* beeper);
};

// Keeps every request, for tests.
class CRecordingBeeper : public CBeeper {
public:
    void Beep(unsigned frequencyHz, unsigned durationMs) override {
        m_beeps.emplace_back(frequencyHz, durationMs);
    }

    std::vector<std::pair<unsigned, unsigned>> m_beeps; // frequency, duration
};

// Sounds a tone through the default beeper.
void Beep(unsigned frequencyHz, unsigned durationMs);
