// A notification area for tests: keeps a copy of every request, answers NIM_ADD as told and
// loads the icons it was given.
#pragma once

#include "ui/CTrayShell.h"

#include <QIcon>
#include <QPixmap>

#include <cstring>
#include <set>
#include <string>
#include <vector>

class CRecordingTrayShell : public CTrayShell {
public:
    struct CRequest {
        EMessage message;
        CNotifyIconData data;
    };

    bool Shell_NotifyIconA(EMessage message, const CNotifyIconData& data) override {
        m_requests.push_back({message, data});
        return message != NIM_ADD || m_bAcceptAdd;
    }

    QIcon LoadIconA(unsigned id) override {
        if (m_missingIcons.count(id) != 0) {
            return {};
        }
        QPixmap picture(16, 16);
        picture.fill(Qt::red);
        return QIcon(picture);
    }

    // The requests of one kind, in order.
    std::vector<CRequest> Of(EMessage message) const {
        std::vector<CRequest> found;
        for (const CRequest& r : m_requests) {
            if (r.message == message) {
                found.push_back(r);
            }
        }
        return found;
    }
    // The balloons shown: NIM_MODIFY requests that carry NIF_INFO.
    std::vector<CRequest> Balloons() const {
        std::vector<CRequest> found;
        for (const CRequest& r : Of(NIM_MODIFY)) {
            if (r.data.uFlags & NIF_INFO) {
                found.push_back(r);
            }
        }
        return found;
    }

    std::vector<CRequest> m_requests;
    bool m_bAcceptAdd = true;
    std::set<unsigned> m_missingIcons;
};
