#include "shell/HistoryOptionsDialog.h"

#include "history/HistoryReader.h"
#include "history/HistoryStore.h"
#include "platform/ThreadWake.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>

const QString HistoryOptionsDialog::kTitle = QStringLiteral("History");

HistoryOptionsDialog::HistoryOptionsDialog(const HistoryOptions& options, const QString& historyPath, QWidget* parent)
    : QDialog(parent), m_rawDays(new QSpinBox(this)), m_minuteDays(new QSpinBox(this)), m_hourDays(new QSpinBox(this)),
      m_sizeLimit(new QSpinBox(this)), m_used(new QLabel(QStringLiteral("reading..."), this))
{
    setWindowTitle(kTitle);
    const HistoryOptions shown = options.Clamped();
    const struct {
        QSpinBox* box;
        const char* name;
        int value;
        HistoryOptions::Range range;
        const char* suffix;
    } boxes[] = {
        {m_rawDays, "rawDays", shown.m_rawDays, HistoryOptions::kDays, " days"},
        {m_minuteDays, "minuteDays", shown.m_minuteDays, HistoryOptions::kDays, " days"},
        {m_hourDays, "hourDays", shown.m_hourDays, HistoryOptions::kDays, " days"},
        {m_sizeLimit, "sizeLimit", shown.m_sizeLimitMb, HistoryOptions::kSizeLimitMb, " MB"},
    };
    for (const auto& b : boxes) {
        b.box->setObjectName(QString::fromLatin1(b.name));
        b.box->setRange(b.range.minimum, b.range.maximum);
        b.box->setValue(b.value);
        b.box->setSuffix(QString::fromLatin1(b.suffix));
    }
    for (QSpinBox* days : {m_rawDays, m_minuteDays, m_hourDays})
        days->setSpecialValueText(QStringLiteral("no limit"));
    m_used->setObjectName(QStringLiteral("used"));

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Keep every request:"), m_rawDays);
    form->addRow(QStringLiteral("Keep minutes:"), m_minuteDays);
    form->addRow(QStringLiteral("Keep hours:"), m_hourDays);
    form->addRow(QStringLiteral("Size limit:"), m_sizeLimit);
    form->addRow(QStringLiteral("In use:"), m_used);
    m_sizeLimit->setToolTip(QStringLiteral("Beyond it the oldest requests go first, then the oldest minutes"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);

    auto* wake = new ThreadWake(this);
    connect(wake, &ThreadWake::woken, this, &HistoryOptionsDialog::ShowUsed);
    m_reader = std::thread([this, wake, historyPath] {
        HistoryReader reader(historyPath);
        const qint64 bytes = reader.Exists() ? reader.UsedBytes() : 0;
        {
            std::lock_guard lock(m_mutex);
            m_usedBytes = bytes;
        }
        wake->Wake();
    });
}

HistoryOptionsDialog::~HistoryOptionsDialog()
{
    if (m_reader.joinable())
        m_reader.join();
}

void HistoryOptionsDialog::ShowUsed()
{
    qint64 bytes;
    {
        std::lock_guard lock(m_mutex);
        bytes = m_usedBytes;
    }
    m_used->setText(bytes < 0 ? QStringLiteral("unknown") : HistoryStore::SizeText(bytes));
}

HistoryOptions HistoryOptionsDialog::Options() const
{
    HistoryOptions options;
    options.m_rawDays = m_rawDays->value();
    options.m_minuteDays = m_minuteDays->value();
    options.m_hourDays = m_hourDays->value();
    options.m_sizeLimitMb = m_sizeLimit->value();
    return options.Clamped();
}
