// The one place where a received frame becomes a call record, for every front end and every
// source of frames: a frame that begins with "***" is a reception error the line reported as
// text (kept up to its first zero, dated now); any other is a message, at most 255 of its bytes
// kept, decoded and classified, its date taken from the message or else now.
#pragma once

#include "calls/CCallRec.h"
#include "platform/CClock.h"
#include "receiver/CFrameSlot.h"

CCallRec MakeCallRecord(const CFrameSlot& slot, const CClock& clock = CClock::System());
