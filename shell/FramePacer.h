#pragma once
// Caps how often the windows repaint. A run appends rows and changes status texts
// many thousand times a second; painting the window after each would cost far more
// than the work itself. Repaints asked for within a frame of the last one are held
// back and done together at the frame's end, so the screen still follows within
// one frame.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <vector>

class FramePacer : public QObject
{
public:
    explicit FramePacer(QObject* parent = nullptr);
    ~FramePacer() override;

    // The shortest time between two repaints of one window, in ms, and the longest
    // that a slow paint can widen it to.
    static constexpr int kFrameMs = 16;
    static constexpr int kSlowestFrameMs = 200;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct WindowState
    {
        QPointer<QWidget> window;
        qint64 lastPaint = -1'000'000;
        int frameMs = kFrameMs;
        bool held = false;
    };
    WindowState& stateOf(QWidget* window);
    void paintNow(WindowState& state);
    void paintHeld();

    QElapsedTimer m_clock;
    std::vector<WindowState> m_windows;
    QTimer m_timer;
    bool m_painting = false;
};
