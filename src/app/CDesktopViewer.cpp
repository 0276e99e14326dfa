/*
 * Hands a local path to QDesktopServices as a file URL, through one viewer object built on first
 * use.
 */
#include "app/CDesktopViewer.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

class CSystemViewer : public CDesktopViewer {
public:
    bool OpenDocument(const QString& path) override {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
};

} // namespace

CDesktopViewer& CDesktopViewer::System() {
    static CSystemViewer viewer;
    return viewer;
}
