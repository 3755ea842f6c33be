#pragma once
// What the foreground runs need: the window (IRunView) and the engine's state and
// services. The session implements it; the run logic calls it on the UI thread only
// (workers reach it through the blocking calls of the worker channel).
#include "output/ResultStyle.h"
#include "output/RunEvent.h"
#include "probes/IRunView.h"

#include <QString>

class AsyncHostLookup;
class RunRecords;
class COptionState;
class CWorkerChannel;
class LatencyModel;
class RunState;

class IRunWindow : public IRunView {
public:
    // The one channel of every worker thread into the UI thread.
    virtual CWorkerChannel& Workers() = 0;
    virtual RunState& Runs() = 0;
    virtual COptionState& OptionState() = 0;
    // The name service of the socket layer; null while the layer is not running.
    virtual AsyncHostLookup* Lookups() = 0;

    virtual void WriteResult(const QString& text, const QString& argument, ResultStyle style) = 0;
    // A run event as the report formatter makes it (nothing for none).
    virtual void WriteEvent(const RunEvent& event) = 0;
    // The next text written may be the first of a run (see ResultsSink::MarkRunStart).
    virtual void MarkRunStart() {}
    // Where the runs' records go; none: they are dropped.
    virtual RunRecords* RecordStore() { return nullptr; }
    // Where the latency of the ping run (single and continuous) and of the ISPinger
    // goes; none: nowhere.
    virtual LatencyModel* PingLatencyModel() { return nullptr; }
    virtual LatencyModel* ISPingerLatencyModel() { return nullptr; }
};
