/*
 * Provides the beep, the link opener and the balloon notice. One balloon is up at a time:
 * g_balloon points to it, and ShowBalloonTip closes it before making the next. A balloon deletes
 * itself once closed, be it by its timer, a click or a successor.
 */
#include "shell/DesktopWidgets.h"

#include "platform/Shell.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QWidget>

void SystemBeep()
{
    QApplication::beep();
}

void InstallDesktopUrlOpener()
{
    // Hands the opener over as a function, so its caller needs no QDesktopServices.
    SetDesktopUrlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); });
}

namespace {

// A child of the field's window, so it is destroyed with that window.
class CBalloonTip : public QWidget {
public:
    CBalloonTip(QWidget* field, const QString& title, const QString& text)
        : QWidget(field->window(), Qt::ToolTip | Qt::FramelessWindowHint)
    {
        setObjectName("BalloonTip");
        setAttribute(Qt::WA_DeleteOnClose);
        auto* icon = new QLabel(this);
        icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(20, 20));
        auto* titleLabel = new QLabel(this);
        titleLabel->setObjectName("BalloonTitle");
        // Plain text, so that markup characters in a message are shown as they are.
        titleLabel->setTextFormat(Qt::PlainText);
        titleLabel->setText(title);
        QFont bold = titleLabel->font();
        bold.setBold(true);
        titleLabel->setFont(bold);
        auto* textLabel = new QLabel(this);
        textLabel->setObjectName("BalloonText");
        textLabel->setTextFormat(Qt::PlainText);
        textLabel->setWordWrap(true);
        textLabel->setText(text);
        auto* layout = new QGridLayout(this);
        layout->addWidget(icon, 0, 0);
        layout->addWidget(titleLabel, 0, 1);
        layout->addWidget(textLabel, 1, 1);
        setStyleSheet("CBalloonTip { background: #ffffe1; border: 1px solid #767676; }");
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(255, 255, 225));
        setPalette(pal);
        adjustSize();
        // The tip is a window of its own and needs screen coordinates. For a field of 200 by 24
        // its corner goes to the field's point (50, 24).
        move(field->mapToGlobal(QPoint(field->width() / 4, field->height())));
        // With the tip as receiver, the timer does nothing if the tip is gone before the 8 seconds
        // are over.
        QTimer::singleShot(8000, this, &QWidget::close);
    }

protected:
    void mousePressEvent(QMouseEvent*) override { close(); }
};

// Turns null when the tip deletes itself, so no dangling pointer is left.
QPointer<CBalloonTip> g_balloon;

} // namespace

bool ShowBalloonTip(QWidget* field, const QString& title, const QString& text)
{
    if (!field || !field->isVisible())
        return false;
    if (g_balloon)
        g_balloon->close();
    g_balloon = new CBalloonTip(field, title, text);
    g_balloon->show();
    return true;
}
