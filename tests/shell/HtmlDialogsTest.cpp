/*
 * Checks the message and confirm boxes on their own, without a main window: a ModalDriver answers
 * the ones that run modally and records what they showed, while the others are only built and
 * inspected.
 */
#include "shell/HtmlDialogs.h"
#include "support/ModalDriver.h"

#include <QLabel>
#include <gtest/gtest.h>

TEST(HtmlDialogs, MessageBoxShowsPlainTextAndTitle)
{
    ModalDriver driver(ModalDriver::Accept);
    // Tags and braces in the text must come out as typed, not as markup.
    HtmlMessageBox(nullptr, "Log Error", "<b>Could not</b> open {the} log file.", kStatusError);
    ASSERT_EQ(driver.seen().size(), 1);
    EXPECT_EQ(driver.seen()[0].className, "CHTMLMessageBox");
    EXPECT_EQ(driver.seen()[0].title, "Log Error");
    EXPECT_EQ(driver.seen()[0].text, "<b>Could not</b> open {the} log file.");
}

TEST(HtmlDialogs, ConfirmBoxResults)
{
    // Closing the window counts as Cancel, never as consent.
    const struct { ModalDriver::Answer answer; int expected; } cases[] = {
        {ModalDriver::Accept, kConfirmOk},
        {ModalDriver::Reject, kConfirmCancel},
        {ModalDriver::Close, kConfirmCancel},
    };
    for (const auto& c : cases) {
        // A new driver for each case starts with an empty list, so one box is expected every time.
        ModalDriver driver(c.answer);
        EXPECT_EQ(HtmlConfirmBox(nullptr, "Confirm", "Delete?", kStatusWarning, true), c.expected);
        ASSERT_EQ(driver.seen().size(), 1);
        EXPECT_EQ(driver.seen()[0].className, "CHTMLDialogOKCancelBox");
    }
}

TEST(HtmlDialogs, StatusImageAndNote)
{
    // A status of 0 leaves the image label in place but without a picture.
    CHTMLMessageBox none(nullptr, "t", "x", 0);
    auto* image = none.findChild<QLabel*>("img_StatusImage");
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->pixmap().isNull());

    CHTMLMessageBox error(nullptr, "t", "x", kStatusError);
    EXPECT_FALSE(error.findChild<QLabel*>("img_StatusImage")->pixmap().isNull());

    CHTMLDialogOKCancelBox withNote(nullptr, "t", "x", 2, true);
    CHTMLDialogOKCancelBox withoutNote(nullptr, "t", "x", 2, false);
    EXPECT_TRUE(withNote.noteShown());
    EXPECT_FALSE(withoutNote.noteShown());
}
