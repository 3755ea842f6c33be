/*
 * Drives the results view through the text it is given, the mouse, the keyboard and resizing, and
 * then checks pagination for printing without a view. Templates filled by Fill and wrapped by Rtf
 * go into InsertRtfAtEnd, which appends blocks to the document; the layout gives them their places
 * and the view scrolls, selects and paints them. Since the view catches up with new text late,
 * tests let pending events run before they measure. The page test takes the same kind of text
 * through RtfReader into a bare RtfDocument, then through PaginateResults and PaintResultsPage.
 */
#include "shell/results/ResultsPages.h"
#include "shell/results/CRichEditControl50W.h"
#include "platform/RtfReader.h"

#include "platform/RtfTemplateSamples.h"

#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace RtfSamples;

namespace {

// The members are text colour, background colour and bold, in that order.
const RtfCharFormat kPlain{qRgb(0, 0, 0), qRgb(255, 255, 255), false};
const RtfCharFormat kHeading{qRgb(0, 0, 0), qRgb(160, 160, 160), true};

QString address(int i)
{
    return QString("10.0.%1.%2").arg(i / 256).arg(i % 256);
}

class ResultsView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        w.resize(640, 400);
        w.show();
        QCoreApplication::processEvents();
    }
    void addScanRows(int count, int from = 0)
    {
        for (int i = from; i < from + count; ++i)
            w.InsertRtfAtEnd(Rtf(Fill(k5016, {address(i), QString::number(i % 9), QString("h%1.example").arg(i)})),
                             kPlain);
        // The view catches up within a frame; the checks want it caught up now.
        w.SyncNow();
        QCoreApplication::processEvents();
    }
    // The end -1 stands for the end of the text.
    QString all() const { return w.GetTextRange(0, -1); }
    // Left edge of a column given in twips, as an x in the viewport. Horizontal scrolling is not
    // counted in, so it holds while the view is not scrolled sideways.
    int cellX(int twips) const { return w.Layout().margin() + w.Layout().twipsX(twips); }
    QWidget* vp() { return w.viewport(); }

    CRichEditControl50W w;
};

} // namespace

TEST_F(ResultsView, ThousandRowsFollowTheEndAndHitTestFindsRowAndCell)
{
    w.InsertRtfAtEnd(Rtf(Fill(k5015)), kHeading);
    addScanRows(1000);
    const QScrollBar* v = w.verticalScrollBar();
    EXPECT_GT(v->maximum(), 0);
    EXPECT_EQ(v->value(), v->maximum());
    EXPECT_TRUE(w.IsFollowingEnd());
    const int last = w.Document().blockCount() - 1;
    // The heading is block 0, so the thousand rows are blocks 1 to 1000.
    ASSERT_EQ(last, 1000);
    const QRect lastRect = w.BlockRect(last);
    EXPECT_GE(lastRect.top(), 0);
    EXPECT_LE(lastRect.bottom(), vp()->height());

    const int row = last - 3;
    const QRect r = w.BlockRect(row);
    for (int cell : {0, 1, 2}) {
        // Each x lies a little inside the left edge of its cell.
        const int x = cell == 0 ? cellX(0) + 8 : cell == 1 ? cellX(2000) + 8 : cellX(3000) + 30;
        const auto hit = w.HitTest(QPoint(x, r.center().y()));
        EXPECT_EQ(hit.block, row) << cell;
        EXPECT_EQ(hit.cell, cell);
        const RtfBlock& b = w.Document().block(row);
        const qint64 cellStart = w.Document().blockStart(row) + b.cellPosition(cell);
        EXPECT_GE(hit.position, cellStart);
        // The position just behind the cell's last character still belongs to the cell, hence the
        // inclusive upper bound.
        EXPECT_LE(hit.position, cellStart + b.cellTextEnd(cell) - b.cellTextStart(cell));
    }
    // Rows sit flush: each starts where the one above ends.
    EXPECT_EQ(w.BlockRect(row + 1).top(), r.bottom() + 1);

    // Scrolled away from the end, new rows do not move the view.
    w.verticalScrollBar()->setValue(0);
    EXPECT_FALSE(w.IsFollowingEnd());
    addScanRows(50, 1000);
    EXPECT_EQ(w.verticalScrollBar()->value(), 0);
    w.ScrollToEnd();
    EXPECT_EQ(w.verticalScrollBar()->value(), w.verticalScrollBar()->maximum());
    // One heading and 1050 rows make 1050 the index of the last block.
    EXPECT_EQ(w.BlockRect(1050).bottom() <= vp()->height(), true);
}

TEST_F(ResultsView, MouseDragAndSelectAllCopyTabSeparatedCells)
{
    addScanRows(20);
    w.ScrollToEnd();
    const int first = 12, lastRow = 15;
    // The drag starts left of the first character of row 12 and ends in the last cell of row 15.
    // The selection thus begins exactly at the start of block 12, and row 16 stays out of it.
    const QPoint from(cellX(0) + 2, w.BlockRect(first).center().y());
    const QPoint to(cellX(3000) + 2, w.BlockRect(lastRow).center().y());
    QTest::mousePress(vp(), Qt::LeftButton, {}, from);
    // A move halfway makes this a drag over several rows and not a single jump.
    QTest::mouseMove(vp(), (from + to) / 2);
    QTest::mouseMove(vp(), to);
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, to);
    ASSERT_TRUE(w.HasSelection());
    const QString selected = w.GetSelectedText();
    EXPECT_TRUE(selected.contains(" " + address(13) + "\t 4\t h13.example\n")) << selected.toStdString();
    EXPECT_TRUE(selected.contains(" " + address(14) + "\t 5\t h14.example\n"));
    EXPECT_FALSE(selected.contains(address(16)));
    EXPECT_EQ(w.SelectionStart(), w.Document().blockStart(first));

    QTest::keyClick(&w, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(w.SelectionStart(), 0);
    EXPECT_EQ(w.SelectionEnd(), w.GetTextLength());
    QTest::keyClick(&w, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), all());
    EXPECT_TRUE(all().startsWith(" 10.0.0.0\t 0\t h0.example\n 10.0.0.1\t 1\t h1.example\n"));

    // Keyboard selection moves across cells and rows.
    w.SetSel(0, 0);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&w, Qt::Key_Right, Qt::ShiftModifier);
    // Each key press takes one character: the leading blank, then 1 and 0.
    EXPECT_EQ(w.GetSelectedText(), " 10");
    QTest::keyClick(&w, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(w.SelectionStart(), 0);
    EXPECT_GT(w.SelectionEnd(), w.Document().blockStart(1));
    // Down keeps the column, so the selection ends inside the second row.
    EXPECT_LT(w.SelectionEnd(), w.Document().blockStart(2));
}

TEST_F(ResultsView, CutClearAndUndoRestoreTextAndLength)
{
    w.InsertRtfAtEnd(Rtf("{heading} \\par }"), kPlain);
    addScanRows(30);
    const QString before = all();
    const qint64 length = w.GetTextLength();
    // Two bytes for each UTF-16 unit.
    EXPECT_EQ(w.GetTextLengthBytes(), 2 * length);
    // Output that was appended is not something the user can undo.
    EXPECT_FALSE(w.CanUndo());

    w.SelectAll();
    w.Cut();
    EXPECT_EQ(w.GetTextLength(), 0);
    EXPECT_EQ(QApplication::clipboard()->text(), before);
    ASSERT_TRUE(w.CanUndo());
    w.Undo();
    EXPECT_EQ(w.GetTextLength(), length);
    EXPECT_EQ(all(), before);

    // A marker on the clipboard shows that Clear, unlike Cut, leaves it alone.
    QApplication::clipboard()->setText("sentinel");
    w.SelectAll();
    w.Clear();
    EXPECT_EQ(w.GetTextLength(), 0);
    EXPECT_EQ(QApplication::clipboard()->text(), "sentinel");
    w.Undo();
    EXPECT_EQ(all(), before);

    // One whole row.
    const qint64 s = w.Document().blockStart(5), e = w.Document().blockStart(6);
    w.SetSel(s, e);
    w.Cut();
    EXPECT_EQ(w.GetTextLength(), length - (e - s));
    // One paragraph and 30 rows make 31 blocks. Cutting from the start of one block to the start
    // of the next removes exactly one.
    EXPECT_EQ(w.Document().blockCount(), 30);
    w.Undo();
    EXPECT_EQ(all(), before);
    QCoreApplication::processEvents();

    // Paste appends plain paragraphs at the end.
    QApplication::clipboard()->setText("one\ntwo");
    w.SetSel(-1, -1);
    w.Paste();
    // "one\ntwo" is seven characters, the line break included.
    EXPECT_EQ(w.GetTextLength(), length + 7);
    EXPECT_TRUE(all().endsWith("h29.example\none\ntwo"));
    EXPECT_EQ(w.CaretPosition(), w.GetTextLength());
    ASSERT_TRUE(w.CanUndo());
    w.InsertRtfAtEnd(Rtf("{next}\\par }"));
    // Undo goes back to an earlier state of the text, so new output at the end withdraws it.
    EXPECT_FALSE(w.CanUndo());
    // The pasted text ended without a paragraph mark, so the next output continues its last line.
    EXPECT_TRUE(all().endsWith("twonext\n"));

    w.Purge();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.GetTextLength(), 0);
    EXPECT_EQ(w.Document().blockCount(), 0);
    EXPECT_EQ(w.verticalScrollBar()->maximum(), 0);
    // The view has to take new rows again after being emptied.
    addScanRows(2);
    EXPECT_EQ(w.Document().blockCount(), 2);
}

TEST_F(ResultsView, LinkClickEmitsTheTarget)
{
    w.InsertRtfAtEnd(Rtf(Fill(k5025, {"Alias:", Fill(k5024, {"alias.example", "alias.example"})})), kPlain);
    QCoreApplication::processEvents();
    const RtfBlock& b = w.Document().block(0);
    const qint64 pos = b.text.indexOf("alias.example") + 1; // the row's second cell: one mark before it
    // Position of the third character of the link, so the point lies well inside it.
    const QRect r = w.PositionRect(pos + 2);
    const QPoint onLink(r.left() + 2, r.center().y());
    EXPECT_EQ(w.LinkAt(onLink), "http://alias.example");
    EXPECT_EQ(w.LinkAt(QPoint(cellX(0) + 10, onLink.y())), QString());

    QTest::mouseMove(vp(), onLink);
    EXPECT_EQ(vp()->cursor().shape(), Qt::PointingHandCursor);
    QSignalSpy spy(&w, &CRichEditControl50W::linkActivated);
    QTest::mouseClick(vp(), Qt::LeftButton, {}, onLink);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "http://alias.example");
    QTest::mouseClick(vp(), Qt::LeftButton, {}, QPoint(cellX(0) + 10, onLink.y()));
    EXPECT_EQ(spy.count(), 1);
    QTest::mouseMove(vp(), QPoint(cellX(0) + 10, onLink.y()));
    EXPECT_EQ(vp()->cursor().shape(), Qt::IBeamCursor);
}

TEST_F(ResultsView, ResizeKeepsTheAnchor)
{
    addScanRows(1000);
    w.InsertRtfAtEnd(Rtf("{" + QString("word ").repeated(200) + "} \\par }"), kPlain);
    QCoreApplication::processEvents();
    const int last = w.Document().blockCount() - 1;
    for (QSize size : {QSize(300, 300), QSize(900, 500), QSize(640, 200)}) {
        w.resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(w.verticalScrollBar()->value(), w.verticalScrollBar()->maximum()) << size.width();
        const QRect r = w.BlockRect(last);
        EXPECT_LE(r.bottom(), vp()->height());
        // The last block ends no more than ten pixels above the lower edge, so the view follows
        // the end at each size.
        EXPECT_GE(r.bottom(), vp()->height() - 10);
    }
    // The long paragraph wraps to the width; rows keep theirs and scroll sideways.
    w.resize(300, 300);
    QCoreApplication::processEvents();
    const int narrow = w.BlockRect(last).height();
    EXPECT_GT(w.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(w.BlockRect(last - 1).height(), w.BlockRect(last - 2).height());
    w.resize(900, 300);
    QCoreApplication::processEvents();
    EXPECT_GT(narrow, w.BlockRect(last).height());
    EXPECT_EQ(w.horizontalScrollBar()->maximum(), 0);

    // Away from the end, the row at the top stays at the top.
    const int row = 400;
    // BlockRect is relative to the viewport. Adding the scroll value turns the top into a position
    // in the whole text, and scrolling there puts row 400 at the upper edge.
    w.verticalScrollBar()->setValue(int(w.BlockRect(row).top() + w.verticalScrollBar()->value()));
    ASSERT_EQ(w.BlockRect(row).top(), 0);
    w.resize(400, 350);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.BlockRect(row).top(), 0);
    EXPECT_FALSE(w.IsFollowingEnd());
}

TEST_F(ResultsView, InsertionFormatAppliesToNewTextOnly)
{
    w.SetInsertionFormat({qRgb(255, 0, 0), qRgb(255, 255, 255), false});
    w.InsertRtfAtEnd(Rtf("{failure} \\par }"));
    w.SetInsertionFormat({qRgb(0, 0, 0), qRgb(255, 255, 255), true});
    w.InsertRtfAtEnd(Rtf("{success} \\par }"));
    w.InsertRtfAtEnd(Rtf("{unchanged} \\par }")); // style 0 keeps the last one
    const RtfDocument& d = w.Document();
    auto format = [&](int block) { return d.tables().formatAt(d.block(block).formatAtText(0)); };
    // Blocks hold an index into the document's format tables, not the format itself, so it is
    // looked up there.
    EXPECT_EQ(format(0).color, qRgb(255, 0, 0));
    EXPECT_FALSE(format(0).bold);
    EXPECT_EQ(format(1).color, qRgb(0, 0, 0));
    EXPECT_TRUE(format(1).bold);
    EXPECT_TRUE(format(2).bold);
}

TEST_F(ResultsView, TallAndHostileRowsPaint)
{
    // 5000 letters without a blank leave no natural place to break, so the row has to grow many
    // lines tall.
    w.InsertRtfAtEnd(Rtf(Fill(k5002, {QString(5000, 'x')})), kPlain);
    w.InsertRtfAtEnd(Rtf(Fill(k5014, {"a}}}b\\c\\", "5"})), kPlain);
    // Thousands of groups that are opened and never closed; reading and painting must still come
    // to an end.
    w.InsertRtfAtEnd("{\\rtf1 " + QString(10000, '{') + "deep", kPlain);
    w.InsertRtfAtEnd(Rtf("\\par\\par{\\'e9\\u8364?\\tab x}\\par }"), kPlain);
    w.InsertRtfAtEnd(Rtf(Fill(k5012, {"3", "TIMED OUT"})), {qRgb(255, 255, 255), qRgb(255, 0, 0), false});
    QCoreApplication::processEvents();
    const QImage shot = w.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    w.SelectAll();
    w.setFocus();
    // Paints the whole text in steps of 40 pixels with everything selected, so that rows cut off
    // by the upper or lower edge are drawn too.
    for (int y = 0; y <= w.verticalScrollBar()->maximum(); y += 40) {
        w.verticalScrollBar()->setValue(y);
        EXPECT_FALSE(w.grab().toImage().isNull());
    }
    EXPECT_GT(w.BlockRect(0).height(), 10 * w.Layout().lineSpacing());
    w.verticalScrollBar()->setValue(0);
    EXPECT_FALSE(w.grab().toImage().isNull());
    // The echo status row is painted red behind white text.
    w.SetSel(0, 0);
    w.ScrollToEnd();
    const QImage end = w.grab().toImage();
    // BlockRect counts from the viewport while the picture shows the whole widget, so the
    // rectangle is moved by the viewport's place in it.
    const QRect status = w.BlockRect(w.Document().blockCount() - 1).translated(w.viewport()->pos());
    ASSERT_TRUE(w.Document().block(w.Document().blockCount() - 1).isRow());
    // Three pixels inside the cell the background shows. The selection was removed before the
    // picture was taken, so its highlight does not cover the colour.
    EXPECT_EQ(end.pixelColor(status.left() + cellX(1000) + 3, status.center().y()), QColor(255, 0, 0));
}

TEST(RtfLayoutPages, RowsFitWholeOnPagesAtPrinterResolution)
{
    RtfDocument doc;
    const RtfCharFormat plain{qRgb(0, 0, 0), qRgb(255, 255, 255), false};
    for (int i = 0; i < 200; ++i)
        doc.append(RtfReader::Read(Rtf(Fill(k5014, {address(i), "1"})), plain, doc.tables()));
    doc.append(RtfReader::Read(Rtf(Fill(k5002, {QString("data ").repeated(3000)})), plain, doc.tables()));

    QImage page(100, 100, QImage::Format_RGB32);
    // 11811 dots per metre times 0.0254 is 300 dots per inch, and 1440 twips make one inch, hence
    // the 300 expected from twipsX below.
    page.setDotsPerMeterX(11811); // 300 dpi
    page.setDotsPerMeterY(11811);
    RtfLayout layout;
    layout.configure(CRichEditControl50W::DefaultFont(), &page);
    EXPECT_EQ(layout.twipsX(1440), 300);
    // A sheet of 12240 by 15840 twips, 8.5 by 11 inches, less its margins.
    const int width = layout.twipsX(12240 - 2 * 770), height = layout.twipsY(15840 - 770 - 1353);
    // Leaves out block 200, the tall one, so that the remaining rows can be paged.
    RtfDocument rows = doc.slice(0, doc.blockStart(200));
    const ResultsPagination pagination = PaginateResults(layout, rows, width, height);
    ASSERT_EQ(pagination.tooTallRow, -1);
    for (const ResultsPage& page : pagination.pages) {
        // No page is empty. The value last is the row behind the page's final one, so the last
        // page ends at 200, the number of rows.
        ASSERT_GT(page.last, page.first);
        QImage sheet(width, height, QImage::Format_RGB32);
        // The sheet has the resolution the layout was configured for, so text is painted at the
        // size it was measured in.
        sheet.setDotsPerMeterX(11811);
        sheet.setDotsPerMeterY(11811);
        QPainter p(&sheet);
        EXPECT_LE(PaintResultsPage(p, layout, rows, page, QPoint(0, 0), width), height);
    }
    EXPECT_GT(pagination.pages.size(), 1u);
    EXPECT_EQ(pagination.pages.back().last, 200);
    // A returned-data row taller than a page does not fit at all.
    const ResultsPagination tall = PaginateResults(layout, doc, width, height);
    // One row that fits on no page stops the whole pagination: its index is reported and no pages
    // are given, not even for the 200 rows before it.
    EXPECT_EQ(tall.tooTallRow, 200);
    EXPECT_TRUE(tall.pages.empty());
}
