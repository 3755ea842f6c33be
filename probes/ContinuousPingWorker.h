#pragma once
// One cycle of a continuous ping on a worker thread. The totals live in the
// controller and go on across cycles; the controller schedules the next cycle.
#include "probes/RunController.h"

class ContinuousPingWorker {
public:
    ContinuousPingWorker(CRunController& controller, RunTarget target)
        : m_controller(controller), m_target(std::move(target))
    {
    }
    void Run();

private:
    CRunController& m_controller;
    RunTarget m_target;
};
