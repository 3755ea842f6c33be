#pragma once
// One SeqScan on a worker thread: every address of the range that passed the start
// check, pinged until it answers or its packets are spent, one row each.
#include "probes/RunController.h"
#include "scans/SeqScanRange.h"

struct SeqScanJob {
    SeqScanRange range;
    int packets = 1;
    int timeoutSeconds = 2;
    bool showFailuresOnly = false;
    bool dnsHeading = false;   // SeqDNS at the start: the table's column count
};

class SeqScanWorker {
public:
    SeqScanWorker(CRunController& controller, SeqScanJob job)
        : m_controller(controller), m_job(std::move(job))
    {
    }
    void Run();

private:
    void ScanAddress(const QString& address);

    CRunController& m_controller;
    SeqScanJob m_job;
};
