#include "ui/CDialogUnits.h"

#include <QFontMetrics>
#include <QString>

#include <algorithm>

namespace {

// The average character width is measured over the letters of the alphabet, as the system
// measures a dialog font.
const QString kAlphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");

} // namespace

CDialogUnits::CDialogUnits(const QFont& font, ERounding rounding) : m_rounding(rounding) {
    const QFontMetrics metrics(font);
    m_baseX = std::max(1, (metrics.horizontalAdvance(kAlphabet) / 26 + 1) / 2);
    m_baseY = std::max(1, metrics.height());
}

QFont CDialogUnits::DialogFont(int pointSize, bool bold) {
    QFont font(QStringLiteral("Courier New"), pointSize, bold ? QFont::Bold : QFont::Normal);
    font.setStyleHint(QFont::Monospace);
    return font;
}
