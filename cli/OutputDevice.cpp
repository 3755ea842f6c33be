/*
 * Passes device writes on to WriteAll and turns a failure's errno into the device's error string.
 */
#include "cli/OutputDevice.h"
#include "output/RecordWriters.h"

#include "cli/StandardStreams.h"

#include <cerrno>

qint64 OutputDevice::writeData(const char* data, qint64 size)
{
    if (!WriteAll(m_fd, data, size_t(size))) {
        setErrorString(SystemErrorText(errno));
        return -1;
    }
    return size;
}
