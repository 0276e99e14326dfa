#include "platform/Beep.h"

#include "platform/BeepTone.h"

namespace {

CBeeper* g_defaultBeeper = nullptr; // a front end's or a test's own beeper, when one is set

} // namespace

CToneBeeper& ProcessTonePlayer() {
    static CToneBeeper tonePlayer;
    return tonePlayer;
}

CBeeper& CBeeper::Default() {
    return g_defaultBeeper != nullptr ? *g_defaultBeeper : ProcessTonePlayer();
}

void CBeeper::SetDefault(CBeeper* beeper) {
    g_defaultBeeper = beeper;
}

void Beep(unsigned frequencyHz, unsigned durationMs) {
    CBeeper::Default().Beep(frequencyHz, durationMs);
}
