/*
 * Keeps one latency model per kind and address and decides which of them a starting run feeds. The
 * entries own the models, while m_current holds a plain pointer to the current model of each kind,
 * valid because a current model is not dropped. Begin() finds, takes over or makes a series, makes
 * it current, and only then lets DropIdleOverBound() shrink the list, so the series just chosen
 * cannot be the one to go.
 */
#include "probes/LatencySeriesList.h"

#include <algorithm>

namespace {

int Slot(LatencySeriesList::Kind kind)
{
    return kind == LatencySeriesList::Kind::Ping ? 0 : 1;
}

} // namespace

LatencySeriesList::LatencySeriesList(int bound, uint64_t cap, QObject* parent)
    : QObject(parent), m_bound(std::max(bound, 3)), m_cap(cap)
{
    // One place more than the bound, because Begin() adds a series before an idle one is taken
    // out.
    m_entries.reserve(size_t(m_bound) + 1);
    m_current[0] = Make(Kind::Ping, QString(), QString()).model.get();
    m_current[1] = Make(Kind::ISPinger, QString(), QString()).model.get();
}

LatencySeriesList::~LatencySeriesList() = default;

QString LatencySeriesList::TitleOf(Kind kind, const QString& address, const QString& hostText)
{
    QString title = kind == Kind::Ping ? QStringLiteral("Ping") : QStringLiteral("ISPinger");
    if (!address.isEmpty())
        title += u' ' + address;
    if (!hostText.isEmpty() && hostText != address)
        title += QStringLiteral(" (") + hostText + u')';
    return title;
}

LatencySeriesList::Entry& LatencySeriesList::Make(Kind kind, const QString& address, const QString& hostText)
{
    Entry entry;
    entry.model = std::make_unique<LatencyModel>(TitleOf(kind, address, hostText), m_cap);
    entry.kind = kind;
    entry.address = address;
    entry.hostText = hostText;
    m_entries.push_back(std::move(entry));
    return m_entries.back();
}

LatencyModel& LatencySeriesList::Current(Kind kind) const
{
    return *m_current[Slot(kind)];
}

// Looks for the address first, then for the unused start series, and makes a new one last. From a
// fresh list, a ping to A takes over the start series and emits renamed(), a ping to B makes a
// series and emits added(), and a second ping to A with the same host text finds its old series
// and emits neither.
LatencyModel& LatencySeriesList::Begin(Kind kind, const QString& address, const QString& hostText)
{
    LatencyModel* previous = m_current[Slot(kind)];
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [&](const Entry& e) { return e.kind == kind && e.address == address; });
    // The empty series of the start is the first target's.
    if (it == m_entries.end()) {
        it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
            return e.model.get() == previous && e.address.isEmpty() && e.model->History().Empty()
                   && e.model->SessionFigures().sent == 0;
        });
        if (it != m_entries.end())
            it->address = address;
    }
    bool made = false;
    if (it == m_entries.end()) {
        Make(kind, address, hostText);
        it = m_entries.end() - 1;
        made = true;
    }
    Entry& entry = *it;
    // A counter instead of a time, so two runs cannot tie. A start series that was not taken over
    // keeps 0 and counts as the oldest once it is idle.
    entry.lastBegun = ++m_clock;
    const QString title = TitleOf(kind, address, hostText);
    entry.hostText = hostText;
    // Fetched before the drop below: erasing from the vector can invalidate both entry and it,
    // while the model stays where it is on the heap.
    LatencyModel* series = entry.model.get();
    m_current[Slot(kind)] = series;
    if (made) {
        emit added(series);
    } else if (series->Title() != title) {
        series->SetTitle(title);
        emit renamed(series);
    }
    DropIdleOverBound();
    emit begun(series, previous);
    return *series;
}

void LatencySeriesList::DropIdleOverBound()
{
    while (m_entries.size() > size_t(m_bound)) {
        auto oldest = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            const LatencyModel* model = it->model.get();
            if (model == m_current[0] || model == m_current[1])
                continue;
            if (oldest == m_entries.end() || it->lastBegun < oldest->lastBegun)
                oldest = it;
        }
        // Only current series are left, so there is nothing to erase, and the loop would not end
        // by itself.
        if (oldest == m_entries.end())
            return;
        // Moved out so that the model outlives its entry: during removing() the pointer is still
        // good, but Series() no longer lists it and KindOf() finds nothing. The model is deleted
        // at the end of this pass.
        std::unique_ptr<LatencyModel> gone = std::move(oldest->model);
        m_entries.erase(oldest);
        emit removing(gone.get());
    }
}

std::vector<LatencyModel*> LatencySeriesList::Series() const
{
    std::vector<LatencyModel*> series;
    series.reserve(m_entries.size());
    for (const Entry& e : m_entries)
        series.push_back(e.model.get());
    return series;
}

const LatencySeriesList::Entry* LatencySeriesList::Find(const LatencyModel* series) const
{
    // Compares pointers without following series, so null or a model from elsewhere just finds
    // nothing.
    for (const Entry& e : m_entries)
        if (e.model.get() == series)
            return &e;
    return nullptr;
}

std::optional<LatencySeriesList::Kind> LatencySeriesList::KindOf(const LatencyModel* series) const
{
    const Entry* e = Find(series);
    return e ? std::optional<Kind>(e->kind) : std::nullopt;
}

QString LatencySeriesList::AddressOf(const LatencyModel* series) const
{
    const Entry* e = Find(series);
    return e ? e->address : QString();
}

QString LatencySeriesList::HostTextOf(const LatencyModel* series) const
{
    const Entry* e = Find(series);
    return e ? e->hostText : QString();
}
