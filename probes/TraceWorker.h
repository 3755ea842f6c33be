#pragma once
// A trace route on a worker thread: a contact check, then one request per hop with
// a growing time-to-live, each router's answer (and, with TraceDNS, its name) a row.
#include "probes/RunController.h"

class TraceWorker {
public:
    TraceWorker(CRunController& controller, RunTarget target)
        : m_controller(controller), m_target(std::move(target))
    {
    }
    void Run();

private:
    CRunController& m_controller;
    RunTarget m_target;
};
