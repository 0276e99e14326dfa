// Helpers for the main window's tests: the window with its seams in reach, a profile whose port
// table names only the ports a test makes, call logs written through the calls layer, frames.
#pragma once

#include "CRecordingTrayShell.h"
#include "decoder/DecoderTestSupport.h"
#include "receiver/CPtyLine.h"

#include "calls/CCallRec.h"
#include "calls/CallLog.h"
#include "platform/CFile.h"
#include "platform/CPortMap.h"
#include "platform/CProfile.h"
#include "receiver/CFrameSlot.h"
#include "ui/CCallerIdDlg.h"
#include "ui/CLogFileChooser.h"

#include <QFile>
#include <QString>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ui_test {

using decoder_test::Bytes;
using decoder_test::CallSetup;
using decoder_test::Param;

// The window with the handlers a test drives directly.
class CTestDlg : public CCallerIdDlg {
public:
    using CCallerIdDlg::CCallerIdDlg;
    using CCallerIdDlg::OnCancel;
    using CCallerIdDlg::OnInitDialog;
    using CCallerIdDlg::OnOK;
};

// A chooser that answers as told and remembers where it was asked to start.
class CFakeChooser : public CLogFileChooser {
public:
    bool Choose(QWidget*, const QString& initialPath, QString* chosen) override {
        m_asked.push_back(initialPath);
        if (m_answer.isEmpty()) {
            return false;
        }
        *chosen = m_answer;
        return true;
    }
    QString m_answer; // empty: the user cancels
    std::vector<QString> m_asked;
};

// A profile in which no port has a device until the test maps one.
inline void UnmapAllPorts(CProfile& profile) {
    for (int n = CPortMap::kFirstPort; n <= CPortMap::kLastPort; ++n) {
        profile.WriteProfileString(CPortMap::kSection, "COM" + std::to_string(n), "");
    }
}

// A call-setup message with date (MMDDhhmm), a calling number and, when given, a redirecting
// number.
inline std::string CallMessage(const std::string& date, const std::string& number,
                               const std::string& redirecting = "") {
    std::string body = Param(1, date);
    if (!number.empty()) {
        body += Param(2, number);
    }
    if (!redirecting.empty()) {
        body += Param(26, redirecting);
    }
    return CallSetup(body);
}

inline CFrameSlot Frame(const std::string& bytes) {
    CFrameSlot slot;
    slot.count = static_cast<std::uint32_t>(bytes.size());
    std::memcpy(slot.data, bytes.data(), bytes.size());
    return slot;
}

// Writes a call log holding one record per message (with its note, when given) through the
// calls layer, as the program itself appends them.
struct CLogEntry {
    std::string message;
    std::string note;
};
inline bool WriteLog(const std::string& path, const std::vector<CLogEntry>& entries,
                     const CClock& clock) {
    CRecordingMessageBox box;
    CFile file;
    if (!OpenLogForAppend(path, file, box)) {
        return false;
    }
    for (const CLogEntry& entry : entries) {
        CCallRec rec;
        rec.SetData(entry.message.data(), static_cast<std::uint16_t>(entry.message.size()));
        rec.DecodeData(true, clock);
        if (!entry.note.empty()) {
            rec.SetNote(entry.note);
        }
        if (!rec.AppendTo(file, box)) {
            return false;
        }
    }
    file.Close();
    return true;
}

// The records of the log at path as the loader reads them.
inline std::vector<CCallRec> ReadLog(const std::string& path, const CClock& clock) {
    CCallRecArray recs;
    ReadCallLog(
        path, recs, [](const CCallRec&, std::size_t, bool) {}, clock);
    std::vector<CCallRec> out;
    for (const CCallRec& rec : recs) {
        CCallRec copy;
        copy.CopyFrom(rec);
        out.push_back(std::move(copy));
    }
    return out;
}

inline QByteArray FileBytes(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace ui_test
