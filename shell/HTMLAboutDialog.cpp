#include "shell/HTMLAboutDialog.h"

#include "shell/HelpCommands.h"
#include "resources/MakerInfo.h"
#include "resources/StringTable.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

class CAboutHeader : public QWidget {
public:
    explicit CAboutHeader(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("AboutHeader"));
        auto* icon = new QLabel(this);
        icon->setPixmap(QIcon(QStringLiteral(":/korvex/korvex.png")).pixmap(64, 64));
        auto* name = new QLabel(MakerInfo::ProductName + ' ' + MakerInfo::ProductVersion, this);
        name->setObjectName(QStringLiteral("AboutName"));
        QFont big = name->font();
        big.setPointSizeF(big.pointSizeF() * 2.0);
        big.setBold(true);
        name->setFont(big);
        auto* maker = new QLabel(QStringLiteral("by ") + LoadString(kStrCompanyName), this);
        maker->setObjectName(QStringLiteral("AboutMaker"));
        auto* date = new QLabel(QStringLiteral("Released ") + MakerInfo::ReleaseDate, this);
        date->setObjectName(QStringLiteral("AboutDate"));
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        for (QLabel* label : {name, maker, date})
            label->setPalette(pal);
        auto* text = new QVBoxLayout;
        text->addWidget(name);
        text->addWidget(maker);
        text->addWidget(date);
        auto* layout = new QHBoxLayout(this);
        layout->addWidget(icon);
        layout->addSpacing(12);
        layout->addLayout(text, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, width(), 0);
        gradient.setColorAt(0, QColor(16, 58, 140));
        gradient.setColorAt(1, QColor(70, 130, 210));
        painter.fillRect(rect(), gradient);
    }
};

QPushButton* MakeButton(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setMinimumSize(100, 23);
    return button;
}

} // namespace

CHTMLAboutDialog::CHTMLAboutDialog(QWidget* parent) : QDialog(parent)
{
    InitKorvexResources();
    setObjectName(QStringLiteral("CHTMLAboutDialog"));
    setWindowTitle(QStringLiteral("About Korvex"));
    setWindowIcon(QIcon(QStringLiteral(":/korvex/korvex.png")));
    setSizeGripEnabled(true);
    resize(770, 445);

    auto* email = MakeButton(QStringLiteral("E-mail"), QStringLiteral("ButtonEMail"), this);
    auto* web = MakeButton(QStringLiteral("Web Page"), QStringLiteral("ButtonWebPage"), this);
    auto* help = MakeButton(QStringLiteral("Help"), QStringLiteral("ButtonHelp"), this);
    auto* ok = MakeButton(QStringLiteral("OK"), QStringLiteral("ButtonOK"), this);
    ok->setDefault(true);
    connect(email, &QPushButton::clicked, this, [] { SendMailToMaker(); });
    connect(web, &QPushButton::clicked, this, [] { OpenHomePage(); });
    connect(help, &QPushButton::clicked, this, [this] { OpenHelpTopics(this); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(email);
    buttons->addWidget(web);
    buttons->addWidget(help);
    buttons->addStretch(1);
    buttons->addWidget(ok);

    auto* notes = new QTextBrowser(this);
    notes->setObjectName(QStringLiteral("AboutNotes"));
    notes->setOpenLinks(false);
    QFile page(QStringLiteral(":/korvex/About.html"));
    if (page.open(QIODevice::ReadOnly))
        notes->setHtml(QString::fromUtf8(page.readAll()));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new CAboutHeader(this));
    layout->addLayout(buttons);
    layout->addWidget(notes, 1);
}

void CHTMLAboutDialog::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, QColor(229, 223, 217));
    gradient.setColorAt(1, Qt::white);
    painter.fillRect(rect(), gradient);
    QDialog::paintEvent(event);
}
