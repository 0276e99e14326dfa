// How listen and decode-audio print a call: one readable line, or with --json one object per
// line (the record's JSON, its decoded fields and any extra members the command adds).
#pragma once

#include "calls/CCallRec.h"
#include "capture/CCallSink.h"
#include "receiver/CFrameSlot.h"

#include <nlohmann/json.hpp>

void PrintRecord(const CCallRec& rec, const CFrameSlot& slot, bool json,
                 const nlohmann::json& extra = nlohmann::json::object());

// Prints each call once it is stored.
class CCallPrinter final : public CCallSink {
public:
    explicit CCallPrinter(bool json) : m_json(json) {}
    // Members added to the JSON of the calls printed from now on.
    void SetExtra(nlohmann::json extra) { m_extra = std::move(extra); }
    void OnCallStored(const CCallRec& rec, std::size_t, const CFrameSlot& frame) override {
        PrintRecord(rec, frame, m_json, m_extra);
    }

private:
    bool m_json;
    nlohmann::json m_extra = nlohmann::json::object();
};
