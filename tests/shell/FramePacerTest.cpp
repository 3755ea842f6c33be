// Repaints held back by the frame pacer must still reach the screen: after a burst
// of changes the window's backing store shows the last state, not one from the
// middle of the burst.
#include "shell/FramePacer.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

QImage OnScreen(QWidget& window, QWidget& part)
{
    QBackingStore* store = window.backingStore();
    if (!store || !store->paintDevice() || store->paintDevice()->devType() != QInternal::Image)
        return {};
    const auto* image = static_cast<const QImage*>(store->paintDevice());
    const QRect r(part.mapTo(&window, QPoint(0, 0)), part.size());
    return image->copy(r).convertToFormat(QImage::Format_RGB32);
}

QImage Rendered(QWidget& part)
{
    return part.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(FramePacer, BurstOfChangesEndsWithTheLastStateOnScreen)
{
    FramePacer pacer;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* fast = new QLabel(QStringLiteral("start"));
    auto* other = new QLabel(QStringLiteral("other"));
    fast->setFixedSize(160, 24);
    other->setFixedSize(160, 24);
    layout->addWidget(fast);
    layout->addWidget(other);
    window.show();
    ASSERT_TRUE(WaitUntil([&] { return !OnScreen(window, *fast).isNull(); }, 5000))
        << "no raster backing store on this platform";
    ASSERT_TRUE(WaitUntil([&] { return OnScreen(window, *fast) == Rendered(*fast); }, 5000));

    // Far more changes than frames: most repaints are held and merged.
    for (int i = 0; i < 2000; ++i) {
        fast->setText(QString::number(i));
        if (i == 1000)
            other->setText(QStringLiteral("changed once"));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(WaitUntil([&] { return OnScreen(window, *fast) == Rendered(*fast); }, 5000));
    EXPECT_EQ(OnScreen(window, *other), Rendered(*other));

    // A single change after quiet paints at once, without waiting for a timer. Quiet
    // means longer than any frame, even after a paint still held from the burst: a
    // slow paint (a loaded machine, ThreadSanitizer) widens the frame past 16 ms.
    WaitUntil([] { return false; }, 2 * FramePacer::kSlowestFrameMs + 20);
    fast->setText(QStringLiteral("alone"));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(OnScreen(window, *fast), Rendered(*fast));
}

} // namespace
