#pragma once
// Standard output as a device for the rows: a write goes whole or fails with the
// system's reason (QFile takes a short write for success without one, and the next
// failure then reads "Unknown error").
#include <QIODevice>

class OutputDevice : public QIODevice {
public:
    explicit OutputDevice(int fd) : m_fd(fd) {}
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    int m_fd;
};
