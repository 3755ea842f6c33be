/*
 * Gives a run controller real widgets and records what it writes and shows. The controller works
 * on the state held here through the IRunWindow methods; WriteResult and RefreshCommandStates
 * append to lists that the tests read later. CloseRuns and WaitUntil keep events served while runs
 * come to their end.
 */
#include "RunTestWindow.h"

#include "RtfCheck.h"
#include "output/TextFormat.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

CRunTestWindow::CRunTestWindow()
{
    auto* layout = new QVBoxLayout(this);
    m_hostBox = new QComboBox(this);
    m_hostBox->setEditable(true);
    m_hostBox->setInsertPolicy(QComboBox::NoInsert);
    layout->addWidget(m_hostBox);
    m_winsock.Startup();
    // Built last, when the combo box exists and the socket layer was started.
    m_controller = std::make_unique<CRunController>(*this);
}

CRunTestWindow::~CRunTestWindow()
{
    // Must go before the socket layer is cleaned up and while the members it reaches through this
    // window still exist.
    m_controller.reset();
    m_winsock.Cleanup();
}

AsyncHostLookup* CRunTestWindow::Lookups()
{
    return m_winsock.IsRunning() ? &m_winsock.Lookups() : nullptr;
}

QString CRunTestWindow::HostBoxText()
{
    return m_hostBox->currentText().section(QLatin1Char('\n'), 0, 0);
}

QWidget* CRunTestWindow::HostBoxEdit()
{
    return m_hostBox->lineEdit();
}

bool CRunTestWindow::HostHistoryContains(const QString& host)
{
    for (int i = 0; i < m_hostBox->count(); ++i)
        if (m_hostBox->itemText(i) == host)
            return true;
    return false;
}

void CRunTestWindow::AddHostHistory(const QString& host, bool sorted)
{
    // Inserting into an empty combo box makes the new item current and replaces the edit text, so
    // the text is put back afterwards.
    const QString edit = m_hostBox->currentText();
    int at = m_hostBox->count();
    if (sorted) {
        at = 0;
        while (at < m_hostBox->count() && m_hostBox->itemText(at).compare(host, Qt::CaseInsensitive) <= 0)
            ++at;
    }
    m_hostBox->insertItem(at, host);
    m_hostBox->setEditText(edit);
}

void CRunTestWindow::FocusHostBox()
{
    m_hostBox->setFocus();
    if (QLineEdit* edit = m_hostBox->lineEdit())
        edit->setSelection(0, 0);
}

void CRunTestWindow::WriteResult(const QString& text, const QString& argument, int style)
{
    const QString fragment = FillResultText(text, argument);
    // A bad fragment is noted here but still recorded below like the others.
    if (!IsRtfFragment(fragment))
        m_badFragments << fragment;
    m_written.append({fragment, style});
}

void CRunTestWindow::RefreshCommandStates()
{
    ++m_refreshes;
    // A text repeated in a row is listed once; m_refreshes counts each call.
    if (m_shownStatus.isEmpty() || m_shownStatus.last() != m_runs.statusText)
        m_shownStatus << m_runs.statusText;
}

QStringList CRunTestWindow::Fragments() const
{
    return FragmentsFrom(0);
}

QStringList CRunTestWindow::FragmentsFrom(int mark) const
{
    QStringList list;
    for (int i = mark; i < m_written.size(); ++i)
        list << m_written[i].fragment;
    return list;
}

int CRunTestWindow::CountContaining(const QString& piece) const
{
    int n = 0;
    for (const WrittenResult& w : m_written)
        n += w.fragment.contains(piece) ? 1 : 0;
    return n;
}

bool CRunTestWindow::CloseRuns()
{
    m_runs.appClosing = true;
    m_controller->WriteClosingNotices();
    if (!WaitUntil([this] { return !m_runs.Busy(); }, 120000))
        return false;
    m_controller->ReleaseEchoHandle();
    return true;
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the time, so one that already holds succeeds even with a
    // timeout of 0.
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(2);
    }
    return true;
}
