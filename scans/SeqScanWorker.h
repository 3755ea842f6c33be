#pragma once
// One SeqScan on a worker thread: every address of the range that passed the start
// check, pinged until it answers or its packets are spent, one row each.
#include "probes/IRunReporter.h"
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
    SeqScanWorker(IRunReporter& reporter, SeqScanJob job)
        : m_reporter(reporter), m_job(std::move(job))
    {
    }
    void Run();

private:
    void ScanAddress(const QString& address, uint32_t target);

    IRunReporter& m_reporter;
    SeqScanJob m_job;
    RunStamp m_stamp;
};
