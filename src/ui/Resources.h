// The program's artwork by resource number: icon 128 (the telephone: window and tray), icon 130
// (the open folder of the browse button) and bitmap 131 (the status pictures).
#pragma once

#include <QIcon>
#include <QPixmap>

inline constexpr unsigned IDI_MAINFRAME = 128;
inline constexpr unsigned IDI_FOLDER = 130;
inline constexpr unsigned IDB_STATUS = 131;

// The icon with that number in every size drawn; a null icon when there is none.
QIcon LoadIconResource(unsigned id);

// The bitmap with that number; a null pixmap when there is none.
QPixmap LoadBitmapResource(unsigned id);
