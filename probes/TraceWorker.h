#pragma once
// A trace route on a worker thread: a contact check, then one request per hop with
// a growing time-to-live, each router's answer (and, with TraceDNS, its name) a row.
#include "probes/IRunReporter.h"

class TraceWorker {
public:
    TraceWorker(IRunReporter& reporter, RunTarget target)
        : m_reporter(reporter), m_target(std::move(target))
    {
    }
    void Run();

private:
    IRunReporter& m_reporter;
    RunTarget m_target;
};
