// The program's own balloon: a small frameless window with a title and a text, near the
// notification area, that closes itself after its time (or on a click). Used where the desktop
// has no notification service to show the tray icon's message, so that an announced call is
// always seen. Both texts are plain text, never markup.
#pragma once

#include <QLabel>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

class CBalloonWindow : public QWidget {
    Q_OBJECT

public:
    CBalloonWindow();

    // Shows the balloon (replacing the texts of one still shown) for timeoutMs; anchor: the
    // tray icon's place on the screen, or an empty rectangle to use the screen's corner.
    void ShowMessage(const QString& title, const QString& text, int timeoutMs,
                     const QRect& anchor = {});

    QString Title() const { return m_title.text(); }
    QString Text() const { return m_text.text(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Place(const QRect& anchor);

    QLabel m_title;
    QLabel m_text;
    QTimer m_timer;
};
