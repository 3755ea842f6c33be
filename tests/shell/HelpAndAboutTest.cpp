// The Help menu's commands, with the desktop's link opening caught by the test.
#include "FrameTestSupport.h"

#include "probes/CommandIds.h"
#include "shell/HTMLAboutDialog.h"
#include "platform/Shell.h"
#include "shell/HelpCommands.h"
#include "support/QStringPrinter.h"
#include "support/ModalDriver.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// Catches what reaches QDesktopServices::openUrl for the three schemes, so no browser or mail
// program starts. Qt calls the handler by its name through the meta-object, which is why open has
// to be a slot and the class needs Q_OBJECT and the moc include at the end.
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
        // Handlers are registered for the whole process, so they are taken back here before a
        // later test opens an address.
        for (const char* scheme : {"https", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls << url; }
};

// Stands in for the desktop: notes each address it is handed, and opens it or not.
class DesktopStandIn {
public:
    explicit DesktopStandIn(bool opens)
        : m_previous(SetUrlOpener([this, opens](const QUrl& url) {
              urls << url;
              return opens;
          }))
    {
    }
    ~DesktopStandIn() { SetUrlOpener(std::move(m_previous)); }
    QList<QUrl> urls;

private:
    UrlOpener m_previous;
};

// The help page goes to the user's cache folder, here one with blanks in its name.
class HelpPage : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        // The blanks make the address need percent-encoding, which the first test below checks as
        // %20.
        m_cache = m_dir.filePath("Ostrel Software cache");
        // The old value is read before it is overwritten. The variable is set before a test makes
        // its frame, so the page is written below m_cache.
        m_oldCache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache));
    }
    void TearDown() override
    {
        // qgetenv gives a null array for a variable that was not set, as opposed to an empty one,
        // so an unset variable is removed again instead of being left behind as empty.
        if (m_oldCache.isNull())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", m_oldCache);
        FrameTest::TearDown();
    }

    QTemporaryDir m_dir;
    QString m_cache;
    QByteArray m_oldCache;
};

} // namespace

TEST_F(HelpPage, F1AndTheAboutBoxHandTheDesktopThePagesAddress)
{
    ModalDriver driver;
    DesktopStandIn desktop(true);
    CMainFrame* frame = MakeFrame();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->Commands().Execute(ID_HELP_FINDER));
    // The box is built but not run modally, so its button can be clicked directly and the driver
    // has nothing to answer.
    CHTMLAboutDialog about(frame);
    about.findChild<QPushButton*>("ButtonHelp")->click();

    // One address comes from the menu command and one from the button; both must pass the same
    // checks.
    ASSERT_EQ(desktop.urls.size(), 2);
    for (const QUrl& url : desktop.urls) {
        EXPECT_TRUE(url.isValid()) << url.toString().toStdString();
        EXPECT_TRUE(url.isLocalFile()) << url.toString().toStdString();
        EXPECT_EQ(url.fragment(), "contents");
        const QString page = url.toLocalFile();
        // The added slash keeps a sibling folder whose name merely begins like the cache folder
        // from passing.
        EXPECT_TRUE(page.startsWith(m_cache + '/')) << page.toStdString();
        EXPECT_TRUE(page.endsWith("/Korvex.html")) << page.toStdString();
        EXPECT_TRUE(QFileInfo(page).isFile()) << page.toStdString();
        // As text it is one strict address that leads back to the same page.
        EXPECT_EQ(QUrl(url.toString(QUrl::FullyEncoded), QUrl::StrictMode), url);
        EXPECT_TRUE(url.toString(QUrl::FullyEncoded).contains("Ostrel%20Software%20cache"));
    }
    // The opener reported success, so no error box may have appeared.
    EXPECT_TRUE(driver.seen().isEmpty());
}

TEST_F(HelpPage, WithoutAViewerTheUserLearnsWhereThePageIs)
{
    ModalDriver driver;
    // An opener that returns false plays a desktop that has nothing to show the page with. The
    // address is still noted, so the path in the message can be compared with it.
    DesktopStandIn desktop(false);
    CMainFrame* frame = MakeFrame();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->Commands().Execute(ID_HELP_FINDER));
    ASSERT_EQ(desktop.urls.size(), 1);
    ASSERT_EQ(driver.seen().size(), 1);
    EXPECT_EQ(driver.seen()[0].title, "Help Error");
    // The message has to be exactly two lines, the second being the bare path, so that it names a
    // file that exists.
    const QStringList lines = driver.seen()[0].text.split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1], desktop.urls[0].toLocalFile());
    EXPECT_TRUE(QFileInfo(lines[1]).isFile());

    // The About box's Help button says the same, over the About box.
    CHTMLAboutDialog about(frame);
    about.findChild<QPushButton*>("ButtonHelp")->click();
    ASSERT_EQ(driver.seen().size(), 2);
    EXPECT_EQ(driver.seen()[1].text, driver.seen()[0].text);
}

// Unlike the tests above, this one leaves the program's own opener in place and catches the
// addresses one step later, in QDesktopServices.
TEST_F(FrameTest, HelpMenuOpensPagesAndMail)
{
    QTemporaryDir cache;
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    UrlCatcher catcher;
    CMainFrame* frame = MakeFrame();
    ASSERT_TRUE(frame);

    // The order of the commands fixes the indexes below: 0 is the home page, 1 the mail address, 2
    // and 3 the help page by its two commands.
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

    // A second box, built without being run, gives access to the buttons and the icon.
    CHTMLAboutDialog about(frame);
    for (const char* name : {"ButtonEMail", "ButtonWebPage", "ButtonHelp", "ButtonOK"})
        EXPECT_TRUE(about.findChild<QPushButton*>(name)) << name;
    EXPECT_FALSE(about.windowIcon().isNull());
}

#include "HelpAndAboutTest.moc"
