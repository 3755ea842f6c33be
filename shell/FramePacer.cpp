#include "shell/FramePacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>

FramePacer::FramePacer(QObject* parent)
    : QObject(parent)
{
    m_clock.start();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &FramePacer::paintHeld);
    QCoreApplication::instance()->installEventFilter(this);
}

FramePacer::~FramePacer()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

FramePacer::WindowState& FramePacer::stateOf(QWidget* window)
{
    m_windows.erase(std::remove_if(m_windows.begin(), m_windows.end(),
                                   [](const WindowState& s) { return s.window.isNull(); }),
                    m_windows.end());
    for (WindowState& s : m_windows) {
        if (s.window == window)
            return s;
    }
    m_windows.push_back(WindowState{window});
    return m_windows.back();
}

// Qt posts one update request per window and sends no other until that window has
// painted, so a request held here keeps every later change of the window waiting
// for the same paint.
bool FramePacer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::UpdateRequest || m_painting || !watched->isWidgetType())
        return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow())
        return false;
    WindowState& state = stateOf(window);
    if (state.held)
        return true;
    const qint64 now = m_clock.elapsed();
    if (now - state.lastPaint >= state.frameMs) {
        paintNow(state);
        return true;
    }
    state.held = true;
    const int wait = int(state.lastPaint + state.frameMs - now);
    if (!m_timer.isActive() || m_timer.remainingTime() > wait)
        m_timer.start(std::max(0, wait));
    return true;
}

void FramePacer::paintNow(WindowState& state)
{
    QPointer<QWidget> window = state.window;
    const qint64 start = m_clock.nsecsElapsed();
    m_painting = true;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(window, &request);
    m_painting = false;
    // A slow paint (a large window, a slow display) widens the frame so that
    // painting keeps to about a tenth of the time.
    const qint64 tookMs = (m_clock.nsecsElapsed() - start) / 1'000'000;
    for (WindowState& s : m_windows) {
        if (s.window == window) {
            s.lastPaint = m_clock.elapsed();
            s.frameMs = int(std::clamp<qint64>(tookMs * 10, kFrameMs, kSlowestFrameMs));
            s.held = false;
        }
    }
}

void FramePacer::paintHeld()
{
    const qint64 now = m_clock.elapsed();
    qint64 nextWait = -1;
    for (size_t i = 0; i < m_windows.size(); ++i) {
        if (!m_windows[i].held || m_windows[i].window.isNull())
            continue;
        const qint64 due = m_windows[i].lastPaint + m_windows[i].frameMs - now;
        if (due <= 0) {
            paintNow(m_windows[i]);
        } else if (nextWait < 0 || due < nextWait) {
            nextWait = due;
        }
    }
    if (nextWait >= 0)
        m_timer.start(int(nextWait));
}
