#pragma once
// The real main window with its option panes, for the ISPinger: its pane, its
// commands and status panes, and (where a test needs answers no real host gives on
// demand) a scripted echo source.
#include "probes/RunsFrameTest.h"
#include "scans/CISPinger.h"
#include "shell/FriendlyStatusbar.h"
#include "shell/KvoISPingerOptionsPaneDialog.h"
#include "shell/KvoLimitEdit.h"
#include "shell/OptionPaneFactories.h"
#include "settings/ISPingerAlertOptions.h"
#include "settings/SettingsStore.h"

#include <QLineEdit>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Answers the ISPinger's requests as a test says: answered or not, each request
// held until the test lets it go when asked. Records the handles and how many
// requests were out at once.
class EchoScript : public std::enable_shared_from_this<EchoScript> {
public:
    // What the next requests get; a request without an entry is answered.
    void Answers(const std::vector<bool>& answers)
    {
        std::lock_guard lock(m_mutex);
        m_answers.insert(m_answers.end(), answers.begin(), answers.end());
    }
    // From now on every request waits in its send until Release lets it go.
    void Hold()
    {
        std::lock_guard lock(m_mutex);
        m_holding = true;
    }
    // Lets the next held request complete.
    void Release()
    {
        std::lock_guard lock(m_mutex);
        ++m_released;
        m_changed.notify_all();
    }
    int Entered() const
    {
        std::lock_guard lock(m_mutex);
        return m_entered;
    }
    int MostAtOnce() const
    {
        std::lock_guard lock(m_mutex);
        return m_mostAtOnce;
    }
    int OpenHandles() const
    {
        std::lock_guard lock(m_mutex);
        return int(m_open.size());
    }
    // A request was sent on a handle that was not open.
    bool HandleMisused() const
    {
        std::lock_guard lock(m_mutex);
        return m_misused;
    }

    IspEchoSource Source()
    {
        auto self = shared_from_this();
        IspEchoSource source;
        source.open = [self] {
            std::lock_guard lock(self->m_mutex);
            const EchoHandle handle = self->m_nextHandle++;
            self->m_open.insert(handle);
            return handle;
        };
        source.close = [self](EchoHandle handle) {
            std::lock_guard lock(self->m_mutex);
            return self->m_open.erase(handle) == 1;
        };
        source.send = [self](EchoHandle handle, uint32_t destination, const void*, uint16_t size, void* reply,
                             uint32_t, uint32_t, uint32_t*) { return self->Send(handle, destination, size, reply); };
        return source;
    }

private:
    uint32_t Send(EchoHandle handle, uint32_t destination, uint16_t size, void* replyBuffer)
    {
        std::unique_lock lock(m_mutex);
        if (!m_open.count(handle))
            m_misused = true;
        const int index = m_entered++;
        m_mostAtOnce = std::max(m_mostAtOnce, ++m_atOnce);
        m_changed.wait(lock, [&] { return !m_holding || index < m_released; });
        --m_atOnce;
        bool answered = true;
        if (!m_answers.empty()) {
            answered = m_answers.front();
            m_answers.pop_front();
        }
        auto& reply = *static_cast<EchoReply*>(replyBuffer);
        reply = EchoReply();
        reply.address = destination;
        reply.status = answered ? kIpSuccess : kIpRequestTimedOut;
        reply.dataSize = size;
        reply.dataOffset = sizeof(EchoReply);
        return answered ? 1 : 0;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<bool> m_answers;
    std::set<EchoHandle> m_open;
    EchoHandle m_nextHandle = 1000;
    bool m_holding = false;
    bool m_misused = false;
    int m_released = 0;
    int m_entered = 0;
    int m_atOnce = 0;
    int m_mostAtOnce = 0;
};

class ISPingerFrameTest : public RunsFrameTest {
protected:
    CMainFrame::PaneFactories Panes() override
    {
        CMainFrame::PaneFactories panes;
        AddOptionPaneFactories(panes);
        return panes;
    }
    void SetUp() override
    {
        RunsFrameTest::SetUp();
        // The alerts add lines and status words of their own: tests that want them say so.
        ISPingerAlertOptions off;
        off.m_enabled = false;
        Alerts(off);
        // Never the desktop's bus: the bus tests give theirs.
        isp().AlertNotices().Notifier().SetBus([](const QString&) { return QDBusConnection(QString()); });
    }
    // The alert values the next start of the monitor reads.
    void Alerts(const ISPingerAlertOptions& options) { ASSERT_TRUE(SaveISPingerAlertOptions(frame->Store(), options)); }
    void TearDown() override
    {
        // A held request must not keep the window from closing.
        if (m_script)
            for (int i = 0; i < 100; ++i)
                m_script->Release();
        RunsFrameTest::TearDown();
    }

    CISPinger& isp() { return frame->ISPinger(); }
    CKvoISPingerOptionsPaneDialog& pane() { return *frame->OptionPaneDialogs().m_isp; }
    // Types the server and the interval into the pane.
    void Server(const QString& text) { pane().ServerBox()->setText(text); }
    void Interval(int seconds) { pane().SetBoxText(1043, QString::number(seconds)); }
    // Starts or stops through the toolbar button, as a click does.
    void Toggle() { EXPECT_TRUE(frame->Commands().Execute(ID_ISPINGER)); }
    bool Idle() { return !runs().ispWorkerRunning && frame->Workers().LiveThreads() == 0; }
    bool WaitIdle() { return WaitUntil([&] { return Idle(); }); }

    QString Status() { return frame->StatusBar()->PaneText(ID_PANE_ISPINGER); }
    QString FlashText() { return frame->StatusBar()->PaneText(ID_PANE_ISPINGER_FLASH); }
    QColor FlashColor() { return frame->StatusBar()->Pane(ID_PANE_ISPINGER_FLASH)->BackgroundColor(); }
    QString Caption(int id) { return frame->Commands().State(id).text.value_or(""); }

    // The monitor's requests go to a script from now on.
    EchoScript& Scripted()
    {
        m_script = std::make_shared<EchoScript>();
        isp().SetEchoSource(m_script->Source());
        return *m_script;
    }

    // Started on loopback with ticks left to the test, its first request held.
    EchoScript& StartWithARequestHeld(int interval = 999)
    {
        EchoScript& script = Scripted();
        script.Hold();
        Server("127.0.0.1");
        Interval(interval);
        Toggle();
        EXPECT_TRUE(WaitUntil([&] { return script.Entered() == 1; }));
        return script;
    }

    // One scripted request per "." (answered) or "x" (unanswered), each answer
    // queued before its request goes: the first (m_played 0) starts the monitor,
    // the others follow ticks.
    void Play(const std::string& script)
    {
        for (const char c : script) {
            m_script->Answers({c == '.'});
            if (m_played++ > 0)
                isp().OnIntervalTick();
            else
                Toggle();
            ASSERT_TRUE(WaitIdle());
        }
    }
    int m_played = 0;

    static QString StopLine(int rate, const QString& server)
    {
        return QString(" \\par {ISPinger stopped - %1% ping success rate to %2.} \\par }").arg(rate).arg(server);
    }

    std::shared_ptr<EchoScript> m_script;
};
