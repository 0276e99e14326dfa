// Dialog units of a dialog's font, as dialog templates give positions and sizes: a horizontal
// unit is a quarter of the font's average character width, a vertical unit an eighth of its
// height. Also makes the dialogs' font: "Courier New" (or its metric twin Liberation Mono).
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

class CDialogUnits {
public:
    // How units become pixels: the main window's layout takes them rounded down, the call
    // details dialog's rounded to the nearest pixel.
    enum class ERounding { Down, Nearest };

    explicit CDialogUnits(const QFont& font, ERounding rounding = ERounding::Down);

    // The dialogs' font: "Courier New" at pointSize, bold or not, with a monospace fallback.
    static QFont DialogFont(int pointSize, bool bold);

    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }

    // MapDialogRect: dialog units to pixels, each value rounded as the constructor was told.
    int X(int units) const { return Scale(units, m_baseX, 4); }
    int Y(int units) const { return Scale(units, m_baseY, 8); }
    QRect Rect(int x, int y, int cx, int cy) const { return {X(x), Y(y), X(cx), Y(cy)}; }
    QSize Size(int cx, int cy) const { return {X(cx), Y(cy)}; }

private:
    int Scale(int units, int base, int parts) const {
        return (units * base + (m_rounding == ERounding::Nearest ? parts / 2 : 0)) / parts;
    }

    int m_baseX;
    int m_baseY;
    ERounding m_rounding;
};
