/*
 * Collects what to export from the stored history, asks for the file to write, and does the export
 * in the background. The dialog only holds the choices, and its getters translate the state of the
 * controls when asked. HistorySaver runs one export at a time on its own thread: Start() launches
 * it, the worker leaves its result under a mutex and wakes the owner, and Finished() joins the
 * thread and reports. AskRecordsPath() stands apart from both and settles the file name together
 * with the format.
 */
#include "shell/SaveHistoryDialog.h"

#include "history/HistoryExport.h"
#include "platform/ThreadWake.h"
#include "shell/HtmlDialogs.h"

#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QPushButton>

namespace {

const QString kCsvFilter = QStringLiteral("CSV (*.csv)");
const QString kJsonLinesFilter = QStringLiteral("JSON Lines (*.jsonl)");

// Names the probe beside the target, so that the same address recorded by two sources gives two
// distinguishable entries.
QString TargetText(const HistoryTarget& t)
{
    const QString source = t.source == HistorySource::ISPinger         ? QStringLiteral("ISPinger")
                           : t.source == HistorySource::ContinuousPing ? QStringLiteral("Ping")
                                                                       : QStringLiteral("Path");
    return t.target + QStringLiteral(" (") + source + u')';
}

} // namespace

const QString SaveHistoryDialog::kTitle = QStringLiteral("Save History As");

SaveHistoryDialog::SaveHistoryDialog(std::vector<HistoryTarget> targets, qint64 nowMs, QWidget* parent)
    : QDialog(parent), m_targets(std::move(targets)), m_target(new QComboBox(this)), m_from(new QDateTimeEdit(this)),
      m_to(new QDateTimeEdit(this)), m_tier(new QComboBox(this)), m_format(new QComboBox(this))
{
    setWindowTitle(kTitle);
    m_target->setObjectName(QStringLiteral("target"));
    m_from->setObjectName(QStringLiteral("from"));
    m_to->setObjectName(QStringLiteral("to"));
    m_tier->setObjectName(QStringLiteral("tier"));
    m_format->setObjectName(QStringLiteral("format"));
    // The target written to last first.
    std::sort(m_targets.begin(), m_targets.end(),
              [](const HistoryTarget& a, const HistoryTarget& b) { return a.lastMs > b.lastMs; });
    // Added in the sorted order of m_targets, so an item's index is also its index in the vector.
    // Target() relies on this; sorting either one alone later would make it return the wrong
    // target.
    for (const HistoryTarget& t : m_targets)
        m_target->addItem(TargetText(t));
    for (QDateTimeEdit* edit : {m_from, m_to}) {
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        edit->setCalendarPopup(true);
    }
    // 86,400,000 ms are 24 hours, so the range starts out as the day up to nowMs.
    m_from->setDateTime(QDateTime::fromMSecsSinceEpoch(nowMs - 86'400'000));
    m_to->setDateTime(QDateTime::fromMSecsSinceEpoch(nowMs));
    // Tier() casts the item's index straight to HistoryTier, so the order here must follow the
    // values of that enum.
    m_tier->addItems({QStringLiteral("Every request"), QStringLiteral("Minutes"), QStringLiteral("Hours")});
    m_tier->setToolTip(QStringLiteral("Requests are kept for days, minutes and hours far longer"));
    m_format->addItems({QStringLiteral("CSV"), QStringLiteral("JSON Lines")});

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Target:"), m_target);
    form->addRow(QStringLiteral("From:"), m_from);
    form->addRow(QStringLiteral("To:"), m_to);
    form->addRow(QStringLiteral("Rows:"), m_tier);
    form->addRow(QStringLiteral("Format:"), m_format);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // With no target there is nothing to save, and Target() would return null.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!m_targets.empty());
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

// The pointer leads into the dialog's own vector and is good only while the dialog lives. An empty
// list has the current index -1 and gives null.
const HistoryTarget* SaveHistoryDialog::Target() const
{
    const int index = m_target->currentIndex();
    return index >= 0 && size_t(index) < m_targets.size() ? &m_targets[size_t(index)] : nullptr;
}

qint64 SaveHistoryDialog::StartMs() const { return m_from->dateTime().toMSecsSinceEpoch(); }
qint64 SaveHistoryDialog::EndMs() const { return m_to->dateTime().toMSecsSinceEpoch(); }
// The clamp turns the -1 of a box without a selection into the first tier.
HistoryTier SaveHistoryDialog::Tier() const { return HistoryTier(std::clamp(m_tier->currentIndex(), 0, 2)); }
RecordFormat SaveHistoryDialog::Format() const
{
    return m_format->currentIndex() == 1 ? RecordFormat::JsonLines : RecordFormat::Csv;
}

HistorySaver::HistorySaver(QObject* parent) : QObject(parent), m_wake(new ThreadWake(this))
{
    connect(m_wake, &ThreadWake::woken, this, &HistorySaver::Finished);
}

// Waits for a running save to end, however long it takes. The worker uses this object's members,
// and destroying a std::thread that is still joinable would terminate the program.
HistorySaver::~HistorySaver()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool HistorySaver::Start(const QString& historyPath, const QString& path, const HistoryTarget& target, qint64 startMs,
                         qint64 endMs, HistoryTier tier, RecordFormat format)
{
    if (m_busy)
        return false;
    // A thread that has run to its end stays joinable until it is joined, and assigning over a
    // joinable std::thread terminates the program.
    if (m_thread.joinable())
        m_thread.join();
    m_busy = true;
    // The arguments are captured by value because the worker goes on after Start() has returned
    // and the caller's references may be gone.
    m_thread = std::thread([this, historyPath, path, target, startMs, endMs, tier, format] {
        HistoryReader reader(historyPath);
        const std::optional<QString> failure = SaveHistory(path, reader, {target}, startMs, endMs, tier, format);
        {
            std::lock_guard lock(m_mutex);
            // Written on success too, as an empty string, so the failure of an earlier save can't
            // be reported again.
            m_failure = failure.value_or(QString());
        }
        // Woken only after the result is stored and the lock released, so Finished() finds it
        // ready.
        m_wake->Wake();
    });
    return true;
}

// Runs on the worker's wake. By then the result is stored, so the join waits only for the last
// steps of the thread.
void HistorySaver::Finished()
{
    if (m_thread.joinable())
        m_thread.join();
    QString failure;
    {
        std::lock_guard lock(m_mutex);
        failure = m_failure;
    }
    // Cleared before the signal, so a slot of done() can start the next save at once. The text is
    // a local copy, which that next save can't change.
    m_busy = false;
    emit done(failure);
}

// Loops until the name is free, its replacement is confirmed, or the file dialog is cancelled. A
// refused replacement opens the dialog again with the last name and filter. On cancel, format
// keeps the value it had after the last completed choice.
QString AskRecordsPath(QWidget* parent, const QString& title, RecordFormat& format)
{
    // Goes in as the preselected filter and comes back as the one the user chose. It is compared
    // as a whole string, so the dialog must be given these same constants.
    QString filter = format == RecordFormat::JsonLines ? kJsonLinesFilter : kCsvFilter;
    QString path;
    for (;;) {
        // The question is asked here, of the name the extension makes of it.
        path = QFileDialog::getSaveFileName(parent, title, path, kCsvFilter + QStringLiteral(";;") + kJsonLinesFilter,
                                            &filter, QFileDialog::DontConfirmOverwrite);
        if (path.isEmpty())
            return {};
        format = filter == kJsonLinesFilter ? RecordFormat::JsonLines : RecordFormat::Csv;
        // The extension is added before the test for an existing file: "ping" with the CSV filter
        // becomes "ping.csv", and that is the name asked about. The file dialog's own question
        // would have concerned "ping", so it is switched off.
        if (QFileInfo(path).suffix().isEmpty())
            path += format == RecordFormat::JsonLines ? QStringLiteral(".jsonl") : QStringLiteral(".csv");
        // exists() follows a link and is false when its destination is missing, so links are
        // tested separately and asked about too.
        const QFileInfo target(path);
        if ((!target.exists() && !target.isSymLink())
            || HtmlConfirmBox(parent, title,
                              QStringLiteral("The file \"%1\" already exists. Do you want to replace it?")
                                  .arg(QDir::toNativeSeparators(path)),
                              kStatusWarning, false)
                   == kConfirmOk)
            break;
    }
    // A name of one of the kinds says which; any other takes the chosen kind.
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The name wins over the filter: "a.csv" chosen under JSON Lines is written as CSV. The csv
    // suffix is tested by itself so that a CSV answer for some other suffix doesn't override the
    // chosen filter.
    if (suffix == QLatin1String("csv") || RecordFormatForPath(path) == RecordFormat::JsonLines)
        format = RecordFormatForPath(path);
    return path;
}
