#pragma once
// One single ping run on a worker thread: Packets echo requests to the target,
// one row per reply, the result line and the statistics.
#include "probes/IRunReporter.h"

class PingWorker {
public:
    PingWorker(IRunReporter& reporter, RunTarget target)
        : m_reporter(reporter), m_target(std::move(target))
    {
    }
    void Run();

private:
    IRunReporter& m_reporter;
    RunTarget m_target;
};
