// The Help menu's commands, with the desktop's link opening caught by the test.
#include "FrameTestSupport.h"

#include "shell/CommandIds.h"
#include "shell/HTMLAboutDialog.h"
#include "shell/HelpCommands.h"
#include "support/ModalDriver.h"

#include <QDesktopServices>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

namespace {

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher()
    {
        for (const char* scheme : {"https", "mailto", "file"})
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlCatcher() override
    {
        for (const char* scheme : {"https", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls << url; }
};

} // namespace

TEST_F(FrameTest, HelpMenuOpensPagesAndMail)
{
    QTemporaryDir cache;
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    UrlCatcher catcher;
    CMainFrame* frame = MakeFrame();
    ASSERT_TRUE(frame);

    for (int id : {ID_HOMEPAGE, ID_EMAIL_MAKER, ID_HELP_FINDER, ID_HELP})
        EXPECT_TRUE(frame->Commands().Execute(id)) << id;
    ASSERT_EQ(catcher.urls.size(), 4);
    EXPECT_EQ(catcher.urls[0].toString(), "https://www.ostrel-software.example");
    EXPECT_EQ(catcher.urls[1].toString(QUrl::FullyEncoded),
              "mailto:korvex@ostrel-software.example?subject=Korvex%202.0");
    // Without a page beside the program, the built-in page is opened from the cache.
    const QString page = catcher.urls[2].toLocalFile();
    EXPECT_TRUE(page.startsWith(cache.path())) << page.toStdString();
    EXPECT_TRUE(page.endsWith("/Korvex.html"));
    EXPECT_EQ(catcher.urls[2].fragment(), "contents");
    EXPECT_EQ(catcher.urls[3], catcher.urls[2]);
    QFile copy(page);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll().contains("<h2 id=\"contents\">"));

    if (oldCache.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", oldCache);
}

TEST_F(FrameTest, AboutBoxShowsProductAndButtons)
{
    ModalDriver driver;
    CMainFrame* frame = MakeFrame();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->Commands().Execute(ID_APP_ABOUT));
    ASSERT_EQ(driver.seen().size(), 1);
    EXPECT_EQ(driver.seen()[0].className, "CHTMLAboutDialog");
    EXPECT_EQ(driver.seen()[0].title, "About Korvex");

    CHTMLAboutDialog about(frame);
    for (const char* name : {"ButtonEMail", "ButtonWebPage", "ButtonHelp", "ButtonOK"})
        EXPECT_TRUE(about.findChild<QPushButton*>(name)) << name;
    EXPECT_FALSE(about.windowIcon().isNull());
}

#include "HelpAndAboutTest.moc"
