#pragma once
// Builds real main windows over the test's own settings file, emptied before each test.
#include "settings/SettingsStore.h"
#include "shell/KorvexApp.h"
#include "shell/MainFrame.h"
#include "shell/results/CStatusViewPane.h"
#include "shell/results/CRichEditControl50W.h"
#include "shell/KvoMFCToolBar.h"
#include "shell/LatencyPane.h"

#include <QComboBox>
#include <QSettings>
#include <QSpinBox>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Ostrel Software", "Korvex");
        settings.clear();
        settings.sync();
        m_store = std::make_unique<SettingsStore>();
        // No log file unless a test names one: the default name would land in the
        // working directory.
        m_store->WriteText("Options", "Log String", "");
    }

    void TearDown() override
    {
        m_frames.clear();
        QApplication::processEvents();
    }

    CMainFrame* MakeFrame(CMainFrame::PaneFactories panes = {})
    {
        auto frame = std::make_unique<CMainFrame>(*m_store, std::move(panes));
        if (!frame->Create())
            return nullptr;
        m_frames.push_back(std::move(frame));
        return m_frames.back().get();
    }

    // Shown and active, so that keys and focus behave as for a user.
    CMainFrame* MakeActiveFrame(CMainFrame::PaneFactories panes = {})
    {
        CMainFrame* frame = MakeFrame(std::move(panes));
        if (!frame)
            return nullptr;
        // Wide enough for every toolbar control to sit on its toolbar.
        frame->resize(1600, 900);
        frame->show();
        frame->activateWindow();
        if (!QTest::qWaitForWindowActive(frame))
            ADD_FAILURE() << "window did not become active";
        return frame;
    }

    std::unique_ptr<SettingsStore> m_store;
    std::vector<std::unique_ptr<CMainFrame>> m_frames;
};

// The application object over the test's settings file: start-up as the program
// does it.
class AppTest : public FrameTest {
protected:
    void TearDown() override
    {
        if (m_app && m_app->MainWindow())
            m_app->MainWindow()->close();
        m_app.reset();
        QApplication::setQuitOnLastWindowClosed(true);
        FrameTest::TearDown();
    }
    CMainFrame* StartApp()
    {
        m_app = std::make_unique<CKorvexApp>();
        return m_app->InitInstance() ? m_app->MainWindow() : nullptr;
    }

    std::unique_ptr<CKorvexApp> m_app;
};

// A plain widget standing in for an option pane that is built elsewhere.
inline CMainFrame::PaneFactory PlainPane(const QString& name)
{
    return [name](CMainFrame&) {
        auto* pane = new QWidget;
        pane->setObjectName(name);
        return pane;
    };
}

// One of the window's four toolbars by its object name.
inline CKvoMFCToolBar* ToolbarNamed(CMainFrame& frame, const QString& name)
{
    for (CKvoMFCToolBar* bar : frame.Toolbars())
        if (bar->objectName() == name)
            return bar;
    return nullptr;
}

// The plain text of the window's Results control.
inline QString ResultsText(CMainFrame& frame)
{
    if (!frame.ResultsPane())
        return {};
    CRichEditControl50W* control = frame.ResultsPane()->control();
    return control->GetTextRange(0, control->GetTextLength());
}

// The Latency pane's window chosen as a user chooses it: the kind, then the size.
inline void ChooseLatencyWindow(LatencyPane& pane, const LatencyWindow& window)
{
    const QList<QComboBox*> boxes = pane.findChildren<QComboBox*>();
    boxes.last()->setCurrentIndex(window.kind == LatencyWindow::Kind::Seconds ? 1 : 0);
    QSpinBox* size = pane.findChild<QSpinBox*>();
    size->setValue(window.size);
    emit size->editingFinished();
}
