#pragma once
// One ListScan on a worker thread: every entry of the list taken at the start is
// looked up when it is a name and pinged until it answers or its packets are spent,
// one row each.
#include "probes/IRunReporter.h"

#include <QStringList>

struct ListScanJob {
    QStringList entries;   // as typed, in display order
    int packets = 1;
    int timeoutSeconds = 2;
    bool showFailuresOnly = false;
};

class ListScanWorker {
public:
    ListScanWorker(IRunReporter& reporter, ListScanJob job)
        : m_reporter(reporter), m_job(std::move(job))
    {
    }
    void Run();

private:
    void ScanEntry(const QString& entry);

    IRunReporter& m_reporter;
    ListScanJob m_job;
    RunStamp m_stamp;
};
