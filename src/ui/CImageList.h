// A row of equal pictures cut from one bitmap, with one colour of the bitmap made transparent:
// the call list's status pictures (state image i is the picture for status i, 1 to 6).
#pragma once

#include <QColor>
#include <QPixmap>

#include <vector>

class CImageList {
public:
    // Cuts bitmap into pictures of width cx and the bitmap's height; pixels of maskColour
    // become transparent. False, with the list empty, when the bitmap is null or too narrow.
    bool Create(const QPixmap& bitmap, int cx, QColor maskColour);

    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    // Picture i (from 0); a null pixmap outside the list.
    QPixmap GetImage(int i) const;
    // The picture of state image index i (1 is the first picture); null for 0 and beyond.
    QPixmap GetStateImage(int stateIndex) const { return GetImage(stateIndex - 1); }

private:
    std::vector<QPixmap> m_images;
};
