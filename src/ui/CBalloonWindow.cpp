/*
 * One window object serves message after message: ShowMessage fills the labels, fits the window to
 * them, places it and starts the one-shot timer. The time-out and a mouse press both end in
 * close(), which only hides the widget, as WA_DeleteOnClose is not set, so it can be shown again.
 */
#include "ui/CBalloonWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kMargin = 12;     // from the screen's edge
constexpr int kTextWidth = 320; // longest line before the text wraps

} // namespace

CBalloonWindow::CBalloonWindow()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    // The keyboard focus stays in the window the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    setPalette(QPalette(QColor(255, 255, 225))); // the pale yellow of a balloon
    auto* layout = new QVBoxLayout(this);
    // The layout makes the labels children of this window, yet they stay members: they are
    // destroyed before the QWidget base and leave its child list, so they are not deleted twice.
    for (QLabel* label : {&m_title, &m_text}) {
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        label->setWordWrap(true);
        label->setMaximumWidth(kTextWidth);
        layout->addWidget(label);
    }
    QFont bold = m_title.font();
    bold.setBold(true);
    m_title.setFont(bold);
    m_title.setWordWrap(false); // the title on one line; the text wraps below it
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QWidget::close);
}

void CBalloonWindow::ShowMessage(const QString& title, const QString& text, int timeoutMs,
                                 const QRect& anchor) {
    m_title.setText(title);
    // A hidden label takes no room in the layout, so a balloon without a title shrinks to its
    // text.
    m_title.setVisible(!title.isEmpty());
    m_text.setText(text);
    // Must come before Place, which computes the position from the window's width and height.
    adjustSize();
    Place(anchor);
    show();
    raise();
    // Starting a running timer restarts it, so a replacing message gets its full time.
    m_timer.start(timeoutMs);
}

void CBalloonWindow::mousePressEvent(QMouseEvent*) {
    m_timer.stop();
    close();
}

void CBalloonWindow::Place(const QRect& anchor) {
    // screenAt gives null for a point on no screen; the primary screen then serves.
    QScreen* screen = anchor.isValid() ? QGuiApplication::screenAt(anchor.center()) : nullptr;
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    // In an area of 1920 x 1040 at 0,0 a balloon of 300 x 80 goes to x = 1919 - 300 - 12 = 1607
    // and y = 1039 - 80 - 12 = 947.
    QPoint at(area.right() - width() - kMargin, area.bottom() - height() - kMargin);
    if (anchor.isValid()) {
        // beside the icon, on the side of the screen that has room
        at.setX(std::clamp(anchor.center().x() - width() / 2, area.left() + kMargin,
                           area.right() - width() - kMargin));
        at.setY(anchor.center().y() < area.center().y() ? anchor.bottom() + kMargin
                                                        : anchor.top() - height() - kMargin);
    }
    move(at);
}
