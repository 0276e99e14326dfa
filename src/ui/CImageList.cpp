/*
 * Masks the whole strip once and then copies it slice by slice, so each picture carries its own
 * transparency.
 */
#include "ui/CImageList.h"

#include <QBitmap>

bool CImageList::Create(const QPixmap& bitmap, int cx, QColor maskColour) {
    m_images.clear();
    if (bitmap.isNull() || cx <= 0 || bitmap.width() < cx) {
        return false;
    }
    QPixmap keyed = bitmap;
    keyed.setMask(bitmap.createMaskFromColor(maskColour, Qt::MaskInColor));
    // A strip 50 pixels wide with cx 16 gives pictures at 0, 16 and 32; the last 2 columns are
    // dropped.
    for (int x = 0; x + cx <= keyed.width(); x += cx) {
        m_images.push_back(keyed.copy(x, 0, cx, keyed.height()));
    }
    return true;
}

QPixmap CImageList::GetImage(int i) const {
    if (i < 0 || i >= GetImageCount()) {
        return {};
    }
    return m_images[static_cast<std::size_t>(i)];
}
