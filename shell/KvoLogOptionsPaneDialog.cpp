/*
 * Ties the log file box to both the log and the saved option, and shows whether logging runs.
 * Typing flows from the box through OnFileBoxChanged to the log's file name and the option state.
 * A click on the check box only asks for a change by signal; SyncFromLog then reads the log and
 * sets the controls to match, so the log decides what is shown.
 */
#include "shell/KvoLogOptionsPaneDialog.h"

#include "shell/StatusPaneLooks.h"

#include "output/LogFile.h"
#include "resources/StringTable.h"
#include "settings/COptionState.h"
#include "shell/KvoEditBrowseControl.h"
#include "shell/KvoPaneToolTip.h"
#include "shell/OptionPaneIds.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

CKvoLogOptionsPaneDialog::CKvoLogOptionsPaneDialog(COptionState& options, LogFile& log, QWidget* parent)
    : CKvoOptionsPaneDialog(kPaneLogOptions, kStrLogOptionsPane, options, parent), m_log(log)
{
    setObjectName(QStringLiteral("LogOptionsPane"));
    const Options shown = options.Snapshot();

    auto* label = new QLabel(QStringLiteral("Log File:"), this);
    Register(kIdcLogFileLabel, label);
    m_fileBox = new CKvoEditBrowseControl(this);
    Register(kIdcLogFile, m_fileBox);
    label->setBuddy(m_fileBox);
    m_fileBox->SetDefaultExtension(QStringLiteral("rtf"));
    m_fileBox->SetFilters(BrowseFilters());
    // The home directory is read each time a start name is wanted, so a later SetHomeDirectory
    // still takes effect.
    m_fileBox->SetStartNameFunction(
        [this](const QString& text) { return LogFile::BrowseStartName(text, HomeDirectory()); });
    m_fileBox->SetProgramText(shown.m_logString);
    // The log's name follows the box from the start.
    if (m_log.fileName() != shown.m_logString)
        m_log.setFileName(shown.m_logString);
    // Connected after the box got its first text, so that text does not come back as a change;
    // this is why the log's name is set by hand above.
    connect(m_fileBox, &QLineEdit::textChanged, this, &CKvoLogOptionsPaneDialog::OnFileBoxChanged);

    // No option member is given: whether logging runs belongs to the log and is not saved by this
    // click. The false is replaced by SyncFromLog below.
    m_logCheck = MakeCheckBox(kIdcLogCheck, QStringLiteral("Start/Stop logging:"), false);
    connect(m_logCheck, &QCheckBox::clicked, this, &CKvoLogOptionsPaneDialog::OnLogCheckClicked);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_fileBox);
    layout->addWidget(m_logCheck, 0, Qt::AlignLeft);
    layout->addStretch(1);
    // Touches both the file box and the check box, so it can run only once both exist.
    SyncFromLog();

    SetToolTipText(kIdcLogFile, QStringLiteral("Set the name and path of the Log file."));
    SetToolTipText(kIdcLogCheck, QStringLiteral("Start or stop logging."));
    ToolTip()->SetTextFunction(m_fileBox, [this] { return LogFileBoxTooltip(m_fileBox->isReadOnly()); });
    ToolTip()->SetTextFunction(m_logCheck, [this] { return LogCheckBoxTooltip(m_log, m_logCheck->isChecked()); });
}

QStringList CKvoLogOptionsPaneDialog::BrowseFilters()
{
    return {QStringLiteral("Rich\\Plain Text (*.rtf *.txt)"), QStringLiteral("Word Document (*.doc *.docx)")};
}

void CKvoLogOptionsPaneDialog::OnFileBoxChanged(const QString& text)
{
    m_log.setFileName(text);
    // The lambda holds the text by reference, so Update must run it before returning.
    m_options.Update([&text](Options& o) { o.m_logString = text; });
    m_logCheck->setEnabled(!text.isEmpty());
}

// Qt has already flipped the check box when this runs. With a direct connection the receiver
// finishes before emit returns, and the sync then shows the outcome: if logging did not start, the
// check mark goes away again. A queued receiver would run after the sync.
void CKvoLogOptionsPaneDialog::OnLogCheckClicked()
{
    emit toggleLoggingRequested();
    SyncFromLog();
}

void CKvoLogOptionsPaneDialog::SyncFromLog()
{
    const bool logging = m_log.loggingOn();
    // Setting the check mark here sends no clicked signal, so it cannot ask for another toggle.
    m_logCheck->setChecked(logging);
    m_logCheck->setEnabled(!m_fileBox->text().isEmpty());
    m_fileBox->setReadOnly(logging);
    m_fileBox->EnableBrowseButton(!logging);
}
