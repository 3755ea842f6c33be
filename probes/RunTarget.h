#pragma once
// The target of a foreground run, as the runs and their workers take it.
#include <QString>
#include <cstdint>

// A typed host as the runs use it: blanks off both ends, every "http://" out.
inline QString NormalisedHost(const QString& typed)
{
    QString host = typed.trimmed();
    host.remove(QStringLiteral("http://"), Qt::CaseSensitive);
    return host;
}

// What a worker is started with: the UI thread's target at that moment.
struct RunTarget {
    QString hostText;
    uint32_t destination = 0;   // network byte order
    bool targetWasAName = false;
};
