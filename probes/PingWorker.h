#pragma once
// One single ping run on a worker thread: Packets echo requests to the target,
// one row per reply, the result line and the statistics.
#include "probes/RunController.h"

class PingWorker {
public:
    PingWorker(CRunController& controller, RunTarget target)
        : m_controller(controller), m_target(std::move(target))
    {
    }
    void Run();

private:
    CRunController& m_controller;
    RunTarget m_target;
};
