// Helpers for the main window's tests: the window's seams, a profile whose port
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
#include "ui/CWindowMessage.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui_test {

using decoder_test::Bytes;
using decoder_test::CallSetup;
using decoder_test::Param;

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

// The seams a test gives the window: its notification area, file chooser and clock.
inline CCallerIdDlg::CSeams TestSeams(CTrayShell& shell, CLogFileChooser& chooser,
                                      const CClock& clock) {
    CCallerIdDlg::CSeams seams;
    seams.shell = &shell;
    seams.chooser = &chooser;
    seams.clock = &clock;
    return seams;
}

// Ticks the capture box; the serial line and the log are open then.
inline void StartCapture(CCallerIdDlg& dlg) {
    dlg.CaptureButton().click();
    QVERIFY(dlg.CaptureButton().isChecked());
    QVERIFY(dlg.Receiver().IsOpen());
    QVERIFY(dlg.IsLogOpen());
}

// Runs the window modally and does what the test asks inside the run; true when the run ended
// by itself, false when a close box had to end it.
inline bool RunEnds(CCallerIdDlg& dlg, const std::function<void()>& during) {
    bool forced = false;
    QTimer::singleShot(50, &dlg, during);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &dlg, [&dlg, &forced] {
        forced = true;
        dlg.OnSysCommand(CCallerIdDlg::SC_CLOSE);
    });
    guard.start(20000);
    dlg.DoModal();
    return !forced;
}

// A frame as the receiver thread hands it over, handled at once.
inline void PostFrame(CCallerIdDlg& dlg, const std::string& bytes) {
    QCoreApplication::postEvent(&dlg, new CWindowMessage(Frame(bytes)));
    QCoreApplication::sendPostedEvents(&dlg);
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
