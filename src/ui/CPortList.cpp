/*
 * Fills a combo box with the mapped COM ports that have a usable line, and keeps typed text apart
 * from that list. FillPortList rebuilds the entries and leaves none selected, so a caller that
 * wants one picked calls SelectPort afterwards. The box filters the events of its own edit field
 * and turns Enter there into EnterPressed.
 */
#include "ui/CPortList.h"

#include "audio/LineDevices.h"
#include "net/MqttUrl.h"
#include "platform/CPortMap.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <vector>

CPortList::CPortList(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert); // typed text never joins the list
    // No completion, and Enter in the edit field never chooses the entry that matches the
    // typed text.
    setCompleter(nullptr);
    lineEdit()->installEventFilter(this);
}

CPortList::~CPortList() {
    // The edit field outlives this part of the box; its events must not come here then.
    lineEdit()->removeEventFilter(this);
}

void CPortList::FillPortList(const CPortMap& ports) {
    struct CPort {
        QString name;
        QString device;
    };
    std::vector<CPort> present;
    for (int n = CPortMap::kFirstPort; n <= CPortMap::kLastPort; ++n) {
        const std::string name = "COM" + std::to_string(n);
        const std::string device = ports.DeviceOf(name);
        if (!device.empty() && (LineDeviceExists(device) || ParseMqttFeedUrl(device))) {
            present.push_back({QString::fromStdString(name), QString::fromStdString(device)});
        }
    }
    std::sort(present.begin(), present.end(), [](const CPort& a, const CPort& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    const QString shown = currentText();
    clear();
    for (const CPort& port : present) {
        addItem(port.name);
        setItemData(count() - 1, port.device, Qt::ToolTipRole);
    }
    // Qt selects the first item added to an empty box, so the selection is undone here. That also
    // empties the edit field, which is why the saved text goes back last.
    setCurrentIndex(-1);
    setEditText(shown);
}

void CPortList::SelectPort(const std::string& name) {
    // The whole text must match, so "COM1" does not find "COM10".
    const int entry =
        findText(QString::fromStdString(name), Qt::MatchFixedString | Qt::MatchCaseSensitive);
    setCurrentIndex(entry);
    if (entry < 0) {
        setEditText(QString::fromStdString(name));
    }
}

bool CPortList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched == lineEdit()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit EnterPressed();
            // Reporting the event as handled keeps Enter from reaching the edit field and the box.
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}
