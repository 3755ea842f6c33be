// Panesweep's dialog driven as a user drives it.
#include "guireset/LayoutKeys.h"
#include "guireset/PanesweepDlg.h"

#include "settings/SettingsStore.h"
#include "support/ModalDriver.h"
#include "support/QStringPrinter.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Drives CPanesweepDlg with key presses, clicks and list choices, then reads back its result text,
// its message boxes and the settings files. Each fixture test begins with a shown dialog and no
// Korvex file, since what a reset reports depends on what that file holds. The tests tell three
// outcomes apart: a key deleted, a key not there in an existing file, and no file at all, which
// gives no key lines. The font test stands outside the fixture because it needs a new dialog for
// each size.
class PanesweepDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path is the same for each test, so a file left by a run that broke off would change
        // the result lines.
        QFile::remove(KorvexFile());
        m_dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_dialog));
    }
    void TearDown() override { QFile::remove(KorvexFile()); }

    static QString KorvexFile() { return Panesweep::ProductSettingsFile("Korvex"); }

    CPanesweepDlg m_dialog;
};

const QString kAllDeleted = "Workspace Key Deleted.\nGUIRecovery Key Deleted.\nVersion Key Deleted.\n\n"
                            "Please start Korvex...your GUI should be reset.";

} // namespace

TEST_F(PanesweepDlgTest, ShowsItsControls)
{
    EXPECT_EQ(m_dialog.windowTitle(), "Panesweep");
    const QList<QLabel*> labels = m_dialog.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](QLabel* l) { return l->text() == "Select Which Program You Are Using:"; }));
    QComboBox* products = m_dialog.Products();
    ASSERT_EQ(products->count(), 2);
    EXPECT_EQ(products->itemText(0), "Korvine");
    EXPECT_EQ(products->itemText(1), "Korvex");
    EXPECT_EQ(products->currentIndex(), 0);
    EXPECT_EQ(m_dialog.ResetButton()->text(), "Reset GUI");
    EXPECT_EQ(m_dialog.OkButton()->text(), "OK");
    EXPECT_TRUE(m_dialog.ResultText().isEmpty());
    // No window menu, no close button.
    EXPECT_FALSE(m_dialog.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(m_dialog.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST(PanesweepDlgFonts, EveryTextShowsWholeAtEveryFontSize)
{
    const QFont before = QApplication::font();
    for (int points : {6, 9, 12, 18, 28}) {
        QFont font = before;
        font.setPointSize(points);
        QApplication::setFont(font);
        // Built after the font is set, so that it is laid out with that font.
        CPanesweepDlg dialog;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const QRect inside = dialog.rect();
        for (QWidget* control : dialog.findChildren<QWidget*>()) {
            QString text;
            if (auto* label = qobject_cast<QLabel*>(control))
                text = label->text();
            else if (auto* button = qobject_cast<QPushButton*>(control))
                text = button->text();
            else
                continue;
            EXPECT_GE(control->width(), control->fontMetrics().horizontalAdvance(text)) << points << " pt: " << text.toStdString();
            EXPECT_GE(control->height(), control->fontMetrics().height()) << points << " pt: " << text.toStdString();
            // geometry() is relative to the parent widget, so comparing it with the dialog's own
            // rectangle suits controls placed directly in the dialog.
            EXPECT_TRUE(inside.contains(control->geometry())) << points << " pt: " << text.toStdString();
        }
    }
    QApplication::setFont(before);
}

TEST_F(PanesweepDlgTest, EscRunsTheResetAndOnlyOkCloses)
{
    SettingsStore store(KorvexFile());
    store.WriteText("Version", "ProductVersion", "2.0.0.0");
    store.WriteBinary("Workspace", "MainWindowState", "x");
    store.WriteBinary("GUIRecovery", "MainWindowState", "x");
    // The reset works on the file, so the keys have to be written out before Esc is pressed.
    store.Sync();
    m_dialog.Products()->setCurrentIndex(1);

    QTest::keyClick(&m_dialog, Qt::Key_Escape);
    EXPECT_TRUE(m_dialog.isVisible());
    EXPECT_EQ(m_dialog.ResultText(), kAllDeleted);

    // The window's close request is the same command.
    EXPECT_FALSE(m_dialog.close());
    EXPECT_TRUE(m_dialog.isVisible());
    // The keys went with the Esc reset but the file is still there, so this second run reports
    // each one as not deleted. The changed text also proves that the close request ran the reset
    // and was not merely ignored.
    EXPECT_EQ(m_dialog.ResultText(),
              "Workspace Key Not Deleted.\nGUIRecovery Key Not Deleted.\nVersion Key Not Deleted.\n\n"
              "Please start Korvex...your GUI should be reset.");

    // Set up only now, so the single signal counted below comes from OK.
    QSignalSpy finished(&m_dialog, &QDialog::finished);
    QTest::mouseClick(m_dialog.OkButton(), Qt::LeftButton);
    EXPECT_FALSE(m_dialog.isVisible());
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
}

TEST_F(PanesweepDlgTest, ResetButtonUsesTheChosenEntryOnly)
{
    // Korvine has never been started: its file is not created.
    QTest::mouseClick(m_dialog.ResetButton(), Qt::LeftButton);
    // With no file there are no key lines, just the two line breaks and the closing line.
    EXPECT_EQ(m_dialog.ResultText(), "\n\nPlease start Korvine...your GUI should be reset.");
    EXPECT_FALSE(QFile::exists(Panesweep::ProductSettingsFile("Korvine")));

    // Typed text is no entry, even when it names a path.
    ModalDriver driver;
    m_dialog.Products()->lineEdit()->setText("../../etc/Korvex");
    QTest::mouseClick(m_dialog.ResetButton(), Qt::LeftButton);
    ASSERT_EQ(driver.seen().size(), 1);
    EXPECT_EQ(driver.seen()[0].title, "Panesweep");
    EXPECT_EQ(driver.seen()[0].text, "You must select either Korvine or Korvex in the dropdown list!");
    // Still the text of the Korvine reset: the refused click leaves the earlier result standing.
    EXPECT_EQ(m_dialog.ResultText(), "\n\nPlease start Korvine...your GUI should be reset.");

    // Picking an entry again makes it count.
    m_dialog.Products()->setCurrentIndex(1);
    QTest::mouseClick(m_dialog.ResetButton(), Qt::LeftButton);
    EXPECT_EQ(m_dialog.ResultText(), "\n\nPlease start Korvex...your GUI should be reset.");
    // Still one box: the last click was accepted without a message.
    EXPECT_EQ(driver.seen().size(), 1);
}
