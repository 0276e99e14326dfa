#include "platform/Beep.h"

#include "platform/BeepTone.h"

namespace {

CBeeper* g_defaultBeeper = nullptr; // a front end's or a test's own beeper, when one is set

} // namespace

CBeeper& CBeeper::Default() {
    static CToneBeeper tonePlayer;
    return g_defaultBeeper != nullptr ? *g_defaultBeeper : tonePlayer;
}

void CBeeper::SetDefault(CBeeper* beeper) {
    g_defaultBeeper = beeper;
}

void Beep(unsigned frequencyHz, unsigned durationMs) {
    CBeeper::Default().Beep(frequencyHz, durationMs);
}
