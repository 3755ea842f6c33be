#pragma once
// One cycle of a continuous ping on a worker thread. The totals live in the
// controller and go on across cycles; the controller schedules the next cycle.
#include "probes/IRunReporter.h"

class ContinuousPingWorker {
public:
    ContinuousPingWorker(IRunReporter& reporter, RunTarget target)
        : m_reporter(reporter), m_target(std::move(target))
    {
    }
    void Run();

private:
    IRunReporter& m_reporter;
    RunTarget m_target;
};
