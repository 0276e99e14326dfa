#include "ui/Resources.h"

#include <QString>

#include <span>

// The resource file lives in a static library, whose registration the linker may drop; it is
// registered on first use. (Outside any namespace, as the registration function is.)
static void EnsureArtwork() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(ringtrace);
        return true;
    }();
    (void)registered;
}

namespace {

constexpr int kMainframeSizes[] = {16, 24, 32, 48, 64, 128};
constexpr int kFolderSizes[] = {16, 24, 32};

} // namespace

QIcon LoadIconResource(unsigned id) {
    EnsureArtwork();
    std::span<const int> sizes;
    switch (id) {
    case IDI_MAINFRAME:
        sizes = kMainframeSizes;
        break;
    case IDI_FOLDER:
        sizes = kFolderSizes;
        break;
    default:
        return {};
    }
    QIcon icon;
    for (const int size : sizes) {
        icon.addFile(QStringLiteral(":/artwork/icon%1-%2.png").arg(id).arg(size),
                     QSize(size, size));
    }
    return icon;
}

QPixmap LoadBitmapResource(unsigned id) {
    EnsureArtwork();
    if (id != IDB_STATUS) {
        return {};
    }
    return QPixmap(QStringLiteral(":/artwork/bitmap%1.png").arg(id));
}
