// The main window's commands over the whole settings store: export, import and
// the reset of the window layout.
#include "shell/MainFrame.h"

#include "output/RecordWriters.h"
#include "output/RunRecords.h"
#include "output/ResultsSink.h"
#include "probes/CommandIds.h"
#include "session/KorvexSession.h"
#include "settings/ExportFile.h"
#include "settings/SettingsStore.h"
#include "shell/FriendlyToolbarBoxes.h"
#include "shell/HtmlDialogs.h"
#include "shell/ImportCorrections.h"
#include "shell/results/CRichEditControl50W.h"
#include "shell/results/CStatusViewPane.h"
#include "scans/CISPinger.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>

namespace {

const QString kExportError = QStringLiteral("Export Error");
const QString kImportError = QStringLiteral("Import Error");
const QString kResetGui = QStringLiteral("Reset GUI");
const QString kSaveResultsError = QStringLiteral("Save Results Error");
// These texts are compared as well as shown: SaveResultsAs matches the filter the dialog returns
// against kJsonLinesFilter, and anything unequal counts as CSV. The dialog list and that test must
// therefore use the same string.
const QString kCsvFilter = QStringLiteral("CSV (*.csv)");
const QString kJsonLinesFilter = QStringLiteral("JSON Lines (*.jsonl)");

} // namespace

void CMainFrame::RegisterSettingsCommands()
{
    m_commands.SetHandler(ID_EXPORT_SETTINGS, [this] { ExportSettings(); });
    // The command is enabled only while an export file exists, so code that may create or remove
    // that file has to refresh the command states. ImportSettings looks for the file again,
    // because it can vanish after the state was set.
    m_commands.SetHandler(ID_IMPORT_SETTINGS, [this] { ImportSettings(); },
                          [this](CCmdUI& ui) { ui.enabled = ExportFileExists(ExportDirectory()); });
    m_commands.SetHandler(ID_RESET_GUI, [this] { ResetGui(); });
}

// Returns an empty string when no older records were lost, which SaveResultsAs takes as nothing to
// say. Otherwise the text tells whether any records remain for these runs and, if so, from which
// local time on.
QString CMainFrame::SaveNote(const QList<uint32_t>& runs) const
{
    const RunRecords::SaveExtent extent = m_session->Records().Extent(runs);
    if (!extent.olderLost)
        return {};
    // This case must come before the dated one: with no records left there is no first record
    // whose time could be named.
    if (extent.records == 0)
        return QStringLiteral("Only the newest records were kept: the file will hold none.");
    return QStringLiteral("Only the newest records were kept: the file holds those from %1 on.")
        .arg(QDateTime::fromMSecsSinceEpoch(extent.firstMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// Asks for a name until it is free or its replacement is confirmed, then settles the format and
// hands over to SaveResultsTo. Cancelling the file dialog ends the save; declining the replacement
// only opens the dialog again.
void CMainFrame::SaveResultsAs()
{
    // The title tells whether a selection narrows the save.
    const QList<uint32_t> runs = SelectedRuns();
    const QString title = runs.isEmpty() ? QStringLiteral("Save Results As") : QStringLiteral("Save Selected Runs As");
    // Said where the file is chosen, so that a file that begins later than the text
    // never comes as a surprise.
    const QString note = SaveNote(runs);
    // The filter and path live outside the loop, so after a declined replacement the new dialog
    // starts with the previous choice.
    QString filter = kCsvFilter;
    QString path;
    RecordFormat chosen = RecordFormat::Csv;
    for (;;) {
        QFileDialog dialog(this, title, QString(), kCsvFilter + QStringLiteral(";;") + kJsonLinesFilter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The dialog would ask about the name as typed, not about the one the
        // extension makes of it: the question is asked here, of the final name.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.selectNameFilter(filter);
        if (!path.isEmpty())
            dialog.selectFile(path);
        if (!note.isEmpty()) {
            // A system dialog takes no line of ours.
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            // The dialog is the label's parent and deletes it at the end of each turn of the loop.
            auto* label = new QLabel(note, &dialog);
            label->setObjectName(QStringLiteral("SaveNote"));
            label->setWordWrap(true);
            // In a grid the note takes a new row below the existing ones, across all columns; in
            // another kind of layout it is simply appended.
            if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
                grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
            else if (dialog.layout())
                dialog.layout()->addWidget(label);
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        path = dialog.selectedFiles().first();
        filter = dialog.selectedNameFilter();
        if (path.isEmpty())
            return;
        chosen = filter == kJsonLinesFilter ? RecordFormat::JsonLines : RecordFormat::Csv;
        // Only a name without a suffix is completed: "run1" with the JSON Lines filter becomes
        // "run1.jsonl", while "run.5" already has the suffix "5" and stays as typed.
        if (QFileInfo(path).suffix().isEmpty())
            path += chosen == RecordFormat::JsonLines ? QStringLiteral(".jsonl") : QStringLiteral(".csv");
        const QFileInfo target(path);
        // exists() follows links and is false for a link whose target is gone. The link test makes
        // such a name count as taken too, so it also needs a confirmation.
        if ((!target.exists() && !target.isSymLink())
            || HtmlConfirmBox(this, title,
                              QStringLiteral("The file \"%1\" already exists. Do you want to replace it?")
                                  .arg(QDir::toNativeSeparators(path)),
                              kStatusWarning, false)
                == kConfirmOk)
            break;
    }
    // A name of one of the kinds says which; any other takes the chosen kind.
    const QString suffix = QFileInfo(path).suffix().toLower();
    // With the CSV filter chosen, "a.jsonl" is still written as JSON Lines if RecordFormatForPath
    // recognises it. With the JSON Lines filter, "notes.txt" becomes JSON Lines on either path
    // through this test.
    const bool named = suffix == QLatin1String("csv") || RecordFormatForPath(path) == RecordFormat::JsonLines;
    SaveResultsTo(path, named ? RecordFormatForPath(path) : chosen);
}

bool CMainFrame::SaveResultsTo(const QString& path)
{
    return SaveResultsTo(path, RecordFormatForPath(path));
}

// Reads the selection itself, so a save through either overload is narrowed to the selected runs.
// A failure has already been shown to the user when this returns false; callers need no message of
// their own.
bool CMainFrame::SaveResultsTo(const QString& path, RecordFormat format)
{
    // The box shows plain text.
    const std::optional<QString> error = SaveRecords(path, format, m_session->Records(), SelectedRuns());
    if (error)
        HtmlMessageBox(this, kSaveResultsError, *error, kStatusError);
    return !error;
}

// An empty list means that nothing narrows the save. It is also the answer while the results pane
// or its sink does not exist yet.
QList<uint32_t> CMainFrame::SelectedRuns() const
{
    const CRichEditControl50W* text = m_resultsPane ? m_resultsPane->control() : nullptr;
    const ResultsSink* sink = Sink();
    if (!text || !sink || !text->HasSelection())
        return {};
    return sink->RunsInRange(text->SelectionStart(), text->SelectionEnd());
}

// ImportSettings runs the steps in the order they were added, after the options are loaded, and
// keeps them for the next import. Whatever a step captures must still exist then.
void CMainFrame::AddImportReloadStep(std::function<void()> step)
{
    m_importReloadSteps.push_back(std::move(step));
}

// Applies the default layout and stores it only if that worked. The profile name and host text are
// carried across by hand and put back in both cases, so a reset does not cost the user what was
// typed.
void CMainFrame::ResetGui()
{
    const QString profileName = m_profileNameBox->text();
    const QString host = HostEdit()->text();
    setUpdatesEnabled(false);
    const bool applied = ApplyLayout(m_defaultLayout);
    if (applied) {
        // An arrangement left waiting by a window state change holds dock sizes from before the
        // reset. It is dropped before the default sizes are arranged, or it could later put the
        // old sizes back.
        m_arrangeWhenSized = {};
        m_arrangingStateChange = false;
        ArrangeDefaultSizes();
        // Lays the window out at once, while updates are still off, so the steps in between are
        // not painted.
        layout()->activate();
    }
    setUpdatesEnabled(true);
    // Floating panes and toolbars are windows of their own.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (IsOwnWindow(widget))
            widget->update();
    m_profileNameBox->setText(profileName);
    HostEdit()->setText(host);
    if (!applied) {
        HtmlMessageBox(this, kResetGui, QStringLiteral("The GUI could not be reset."), kStatusError);
        return;
    }
    {
        // The batch ends with this block, before the command states are refreshed and the message
        // box waits for the user.
        SettingsStore::Batch batch(m_store);
        if (ReadWindowLayout(m_store, StoreSection::GuiRecovery) != m_defaultLayout)
            WriteWindowLayout(m_store, StoreSection::GuiRecovery, m_defaultLayout);
        SaveLayout(StoreSection::Workspace);
    }
    RefreshCommandStates();
    HtmlMessageBox(this, kResetGui, QStringLiteral("The GUI was successfully reset."), kStatusInformation);
}

void CMainFrame::ExportSettings()
{
    const QString home = ExportDirectory();
    const QString path = ExportFilePath(home);
    // The old export stays until the new one is complete.
    if (QFileInfo::exists(path)
        && HtmlConfirmBox(this, QStringLiteral("Export File Delete Warning"),
                          QStringLiteral("A current export file exists. Are you sure you want to delete it and "
                                         "continue creating a new export file?"),
                          kStatusWarning, false)
            == kConfirmCancel)
        return;

    // The session is saved first because the export is taken from the store's contents: state held
    // only in the window would otherwise be missing from the file.
    SaveSession();
    const std::optional<QByteArray> settings = m_store.Contents();
    if (!settings) {
        HtmlMessageBox(this, kExportError, QStringLiteral("Export: Failed to open export registry key."),
                       kStatusError);
        return;
    }
    if (const std::optional<ExportWriteFailure> failure = WriteExportFile(path, *settings)) {
        // A failure while replacing the old file has its own text; any other is reported with its
        // system error code and text.
        const QString text = failure->m_replacingOld
            ? QStringLiteral("Export: Couldn't delete the current export file.")
            : QStringLiteral("Save settings failed with error code %1: %2")
                  .arg(QString::number(failure->m_error.m_code), failure->m_error.m_text);
        HtmlMessageBox(this, kExportError, text, kStatusError);
        // Even a failed write may have changed whether an export file exists, and the import
        // command depends on that.
        RefreshCommandStates();
        return;
    }
    RefreshCommandStates();
    HtmlMessageBox(this, QStringLiteral("Export Settings Success"),
                   QStringLiteral("Korvex's settings exported successfully. You should backup the export file, "
                                  "'KorvexExport.kvx', located in the Korvex home directory  [%1], if you wish "
                                  "to use it in the future.")
                       .arg(home),
                   kStatusInformation);
}

// Refuses early while runs are active, the file is missing or the store cannot be written. Then it
// reads, corrects and replaces the settings, and only after that brings the running program into
// line with the store.
void CMainFrame::ImportSettings()
{
    // A field must never show a target other than the one in use: the runs keep
    // their targets, so the import waits until they have ended.
    if (m_runs.AnyForegroundActive() || m_runs.Busy() || ISPinger().Active()) {
        HtmlMessageBox(this, kImportError,
                       QStringLiteral("Settings cannot be imported while a ping, trace, lookup, scan or the ISPinger "
                                      "runs. Stop it and import again."),
                       kStatusError);
        return;
    }
    const QString home = ExportDirectory();
    const QString path = ExportFilePath(home);
    if (!QFileInfo(path).isFile()) {
        HtmlMessageBox(this, kImportError,
                       QStringLiteral("The import file \"KorvexExport.kvx\" could notbe found in the Korvex home "
                                      "directory [%1].")
                           .arg(home),
                       kStatusError);
        return;
    }
    if (!m_store.CanWrite(QString())) {
        HtmlMessageBox(this, kImportError, QStringLiteral("Import: Failed to open registry key."), kStatusError);
        return;
    }
    // The whole file is checked before anything is replaced.
    SystemError error;
    const std::optional<QByteArray> settings = ReadExportFile(path, &error);
    std::optional<CorrectedSettings> corrected;
    // The last system error is fetched directly after the failed correction, before another call
    // can overwrite it. The other two stages fill the error themselves, so one message serves all
    // three.
    if (settings && !(corrected = CorrectImportedSettings(*settings)))
        error = SystemError::Last();
    // The order of the test matters: without corrected settings the store is not touched.
    if (!corrected || !m_store.ReplaceContents(corrected->contents, &error)) {
        HtmlMessageBox(this, kImportError,
                       QStringLiteral("Import: Restore failed with error code %1: %2")
                           .arg(QString::number(error.m_code), error.m_text),
                       kStatusError);
        return;
    }

    // The store now holds the imported values but memory still has the old ones. The options are
    // loaded before the registered steps run, so a step can rely on them.
    LoadOptions(m_store, m_options, OptionPaneDialogs());
    for (const auto& step : m_importReloadSteps)
        step();
    // Placed again from the file, a maximised window would lay its contents out at
    // its normal size.
    CheckLayoutVersion(false);
    RefreshCommandStates();
    // Values the import had to change are listed in the results in red, so the user learns that
    // the settings differ from the file despite the success message.
    if (!corrected->corrections.isEmpty())
        m_session->WriteResult(ImportCorrectionsLine(corrected->corrections), QString(), ResultStyle::Red);
    HtmlMessageBox(this, QStringLiteral("Import Settings"), QStringLiteral("Settings were successfully imported."),
                   kStatusInformation);
}
