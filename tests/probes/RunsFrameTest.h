#pragma once
// The real main window offscreen for the foreground runs: its commands, host box,
// status text and Results control, with logging on into a temporary file. Every
// fragment the runs write reaches the log as written (each one's final brace is
// replaced by the next fragment), so the log shows the exact fragments in order.
#include "probes/CWorkerChannel.h"
#include "probes/RunController.h"
#include "resources/StringTable.h"
#include "shell/FriendlyToolbarBoxes.h"
#include "probes/CommandIds.h"
#include "shell/FrameTestSupport.h"
#include "shell/results/CStatusViewPane.h"
#include "shell/results/CRichEditControl50W.h"
#include "support/WaitUntil.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

// Run states that command-state tests raise by hand.
namespace RunFlags {
inline void Idle(RunState&) {}
inline void Ping(RunState& r) { r.Begin(ForegroundRun::Ping); }
inline void ContPing(RunState& r) { r.Begin(ForegroundRun::ContinuousPing); }
inline void Trace(RunState& r) { r.Begin(ForegroundRun::Trace); }
inline void Lookup(RunState& r) { r.Begin(ForegroundRun::Lookup); }
inline void SeqScan(RunState& r) { r.Begin(ForegroundRun::SeqScan); }
inline void ListScan(RunState& r) { r.Begin(ForegroundRun::ListScan); }
} // namespace RunFlags

class RunsFrameTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        m_store->WriteText("Options", "Log String", m_dir.filePath("runs.rtf"));
        m_store->WriteInt("Options", "Log Check", 1);
        frame = MakeFrame(Panes());
        ASSERT_NE(frame, nullptr);
        frame->resize(1200, 800);
        frame->show();
        frame->OptionState().Update([](Options& o) {
            o.m_packets = 3;
            o.m_timeout = 1;
            o.m_verbose = true;
            o.m_statistics = true;
            o.m_contPing = false;
            o.m_traceDns = false;
            o.m_retData = false;
            o.m_hops = 30;
        });
        // The start-up lookup of the local host writes too: let it finish first.
        ASSERT_TRUE(WaitUntil([&] { return frame->Runs().startupLookupTask == 0; }));
        MarkNow();
    }
    void TearDown() override
    {
        if (frame && !frame->isHidden()) {
            frame->close();
            EXPECT_TRUE(frame->isHidden()) << "the window closes once its runs have ended";
        }
        FrameTest::TearDown();
    }

    // The docking panes the window is built with; none unless a test needs them.
    virtual CMainFrame::PaneFactories Panes() { return {}; }

    RunState& runs() { return frame->Runs(); }
    bool idle()
    {
        return !runs().Busy() && !runs().IsActive(ForegroundRun::ContinuousPing) && frame->Workers().LiveThreads() == 0;
    }
    void run(int command, const QString& host)
    {
        frame->HostEdit()->setText(host);
        EXPECT_TRUE(frame->Commands().Execute(command)) << command;
    }
    void options(const std::function<void(Options&)>& change) { frame->OptionState().Update(change); }

    // A command as its update rule sees it now, and every element that offers it.
    void ExpectCommandState(int id, bool enabled, const QString& caption)
    {
        frame->RefreshCommandStates();
        const CCmdUI ui = frame->Commands().State(id);
        EXPECT_EQ(ui.enabled, enabled) << id;
        EXPECT_EQ(ui.text.value_or(""), caption) << id;
        for (QAction* element : frame->Commands().Elements(id)) {
            EXPECT_EQ(element->isEnabled(), enabled) << id;
            EXPECT_EQ(element->text(), caption) << id;
        }
    }
    // Flags a test raised with nothing running: down again, so that the window closes at once.
    void ClearRunFlags()
    {
        RunState& r = runs();
        r.EndRuns(kAllRuns);
    }

    QString Log() const
    {
        QFile file(m_dir.filePath("runs.rtf"));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }
    // From here on Written() shows what comes. The next fragment takes the place of
    // the log's final brace.
    void MarkNow() { m_mark = std::max<qsizetype>(0, Log().size() - 1); }
    // The log since the mark.
    QString Written() const { return Log().mid(m_mark); }
    // A fragment as it stands in the log: without its final brace.
    static QString Piece(const QString& fragment) { return fragment.endsWith('}') ? fragment.chopped(1) : fragment; }
    int Count(const QString& fragment) const { return int(Written().count(Piece(fragment))); }
    // Where each fragment begins; -1 for one not written.
    int At(const QString& fragment, int from = 0) const { return int(Written().indexOf(Piece(fragment), from)); }
    // True when the fragments were written in this order.
    bool InOrder(const QStringList& fragments) const
    {
        int from = 0;
        for (const QString& f : fragments) {
            const int at = At(f, from);
            if (at < 0)
                return false;
            from = at + 1;
        }
        return true;
    }

    // How the Results control shows the last occurrence of text: colour, weight, background.
    RtfRunFormat FormatOf(const QString& text) const
    {
        CRichEditControl50W* control = frame->ResultsPane()->control();
        // Positions count cell and row marks, which the plain text does not all
        // show: look for the text at document positions, from the end back.
        const qint64 length = control->GetTextLength();
        for (qint64 at = length - text.size(); at >= 0; --at) {
            if (control->GetTextRange(at, at + text.size()) != text)
                continue;
            const int id = control->Document().formatAt(at);
            return id < 0 ? RtfRunFormat() : control->Document().tables().formatAt(uint32_t(id));
        }
        return {};
    }

    QTemporaryDir m_dir;
    qsizetype m_mark = 0;
    CMainFrame* frame = nullptr;
};
