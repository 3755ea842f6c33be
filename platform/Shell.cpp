#include "platform/Shell.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <utility>

#include <sys/utsname.h>

namespace {

UrlOpener& CurrentUrlOpener()
{
    static UrlOpener opener;
    return opener;
}

} // namespace

UrlOpener SetUrlOpener(UrlOpener opener)
{
    return std::exchange(CurrentUrlOpener(), std::move(opener));
}

bool ShellOpenUrl(const QUrl& url)
{
    if (const UrlOpener& opener = CurrentUrlOpener())
        return opener(url);
    return QDesktopServices::openUrl(url);
}

bool ShellOpen(const QString& target)
{
    const QUrl url(target, QUrl::StrictMode);
    if (url.isValid() && url.scheme().size() > 1)
        return ShellOpenUrl(url);
    return ShellOpenUrl(QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath()));
}

int ShellOpenDocument(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return info.absoluteDir().exists() ? kShellFileNotFound : kShellPathNotFound;
    if (!info.isReadable())
        return kShellAccessDenied;
    return ShellOpenUrl(QUrl::fromLocalFile(info.absoluteFilePath()))
               ? kShellOpened
               : kShellNoAssociation;
}

void SystemBeep()
{
    QApplication::beep();
}

int OsMajorVersion()
{
    utsname name{};
    if (uname(&name) != 0)
        return 0;
    return atoi(name.release);
}

namespace {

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
        move(field->mapToGlobal(QPoint(field->width() / 4, field->height())));
        QTimer::singleShot(8000, this, &QWidget::close);
    }

protected:
    void mousePressEvent(QMouseEvent*) override { close(); }
};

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

QString ProgramHomeDirectory()
{
    QString dir = QCoreApplication::applicationDirPath();
    if (!dir.endsWith('/'))
        dir += '/';
    return dir;
}
