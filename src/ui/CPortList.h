// The port selector of the main window (control 1000): a combo box with an edit field over the
// sorted list of the ports COM1 to COM32 whose line can be heard here (a serial device, a
// recording as a sound device, or the calls published under a broker's prefix). Only a pick from
// the list chooses a port; text typed into the edit field is never matched against the list, and
// Enter there is the window's Enter, reported by EnterPressed.
#pragma once

#include <QComboBox>

#include <string>

class CPortMap;

class CPortList : public QComboBox {
    Q_OBJECT

public:
    explicit CPortList(QWidget* parent = nullptr);
    ~CPortList() override;

    // Lists the names whose mapped device exists (LineDeviceExists) or is a broker feed that
    // reads (mqtt://host[:port]/PREFIX), sorted by text (COM10 before
    // COM2), each with its device as the tip. The edit field keeps its text; no entry is
    // selected.
    void FillPortList(const CPortMap& ports);
    // Selects the entry that is name; with none, no entry is selected and the edit field shows
    // name.
    void SelectPort(const std::string& name);

signals:
    void EnterPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
