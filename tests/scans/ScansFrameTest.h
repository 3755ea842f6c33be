#pragma once
// The real main window offscreen with its option panes, for ListScan and SeqScan:
// the lists, the range fields and the rows the scans write into the log.
#include "probes/RunsFrameTest.h"
#include "shell/scans/CListScanListCtrl.h"
#include "scans/CScanController.h"
#include "shell/scans/CSeqScanListCtrl.h"
#include "shell/KvoListScanOptionsPaneDialog.h"
#include "shell/KvoSeqScanOptionsPaneDialog.h"
#include "shell/OptionPaneFactories.h"
#include "shell/OptionPaneIds.h"
#include "shell/OptionsTabbedPane.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>

class ScansFrameTest : public RunsFrameTest {
protected:
    void SetUp() override
    {
        SetBalloonTips(false);
        RunsFrameTest::SetUp();
    }
    CMainFrame::PaneFactories Panes() override
    {
        CMainFrame::PaneFactories panes;
        AddOptionPaneFactories(panes);
        return panes;
    }

    static void SetBalloonTips(bool on)
    {
        QSettings shell("Microsoft", "Windows");
        shell.setValue("CurrentVersion/Explorer/Advanced/EnableBalloonTips", on ? 1 : 0);
        shell.sync();
    }

    CKvoListScanOptionsPaneDialog& listPane() { return *frame->OptionPaneDialogs().m_listScan; }
    CKvoSeqScanOptionsPaneDialog& seqPane() { return *frame->OptionPaneDialogs().m_seqScan; }

    // Through the pane's address box and its add button, as the user adds them.
    void addAddresses(const QStringList& addresses)
    {
        for (const QString& address : addresses) {
            listPane().AddressBox()->setText(address);
            listPane().AddDeleteButton()->click();
        }
    }
    void range(const char* s1, const char* s2, const char* s3, const char* s4, const char* e3, const char* e4)
    {
        seqPane().SetRange(SeqScanRange{s1, s2, s3, s4, e3, e4});
    }
    // A number box or a check box of a scan pane, as the user sets it.
    static void box(CKvoOptionsPaneDialog& pane, int id, const QString& text) { pane.SetBoxText(id, text); }
    static void check(CKvoOptionsPaneDialog& pane, int id, bool on)
    {
        if (pane.IsChecked(id) != on)
            qobject_cast<QAbstractButton*>(pane.Control(id))->click();
    }

    // The cells of every table row written since the mark, headings left out: braces,
    // paragraph and colour words taken away, blanks trimmed.
    QList<QStringList> Rows() const
    {
        static const QRegularExpression row(QStringLiteral("\\\\trowd (.*?)\\\\row"));
        static const QRegularExpression layout(QStringLiteral("^.*\\\\cellx\\d+ ?"));
        static const QRegularExpression words(QStringLiteral("\\\\(pard|intbl|cf1|b0|b)\\b ?|[{}]"));
        QList<QStringList> rows;
        for (auto it = row.globalMatch(Written()); it.hasNext();) {
            QString body = it.next().captured(1);
            body.remove(layout);
            QStringList cells;
            const QStringList parts = body.split(QStringLiteral("\\cell"));
            for (int i = 0; i + 1 < parts.size(); ++i)
                cells << QString(parts[i]).remove(words).trimmed();
            if (cells.value(0) != QLatin1String("IP Address"))
                rows << cells;
        }
        return rows;
    }
};
