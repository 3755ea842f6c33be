#pragma once
// What the main window reads from and writes to the per-user settings tree: the
// window layout, the application look and the "MRU" texts. Sections are paths
// below the settings root with "\" between their parts ("Workspace", "MRU").
#include <QByteArray>
#include <QString>
#include <memory>

class QSettings;

class CFrameStore {
public:
    virtual ~CFrameStore() = default;
    virtual int ReadInt(const QString& section, const QString& name, int defaultValue) const = 0;
    virtual QString ReadText(const QString& section, const QString& name,
                             const QString& defaultValue = QString()) const = 0;
    virtual QByteArray ReadBinary(const QString& section, const QString& name) const = 0;
    virtual bool WriteInt(const QString& section, const QString& name, int value) = 0;
    virtual bool WriteText(const QString& section, const QString& name, const QString& value) = 0;
    virtual bool WriteBinary(const QString& section, const QString& name, const QByteArray& value) = 0;
    virtual bool Sync() = 0;
};

// The user's settings file (organisation "Ostrel Software", application "Korvex",
// INI format in the user's configuration folder), for section and value names made
// of plain words.
class CUserFrameStore : public CFrameStore {
public:
    CUserFrameStore();
    ~CUserFrameStore() override;

    int ReadInt(const QString& section, const QString& name, int defaultValue) const override;
    QString ReadText(const QString& section, const QString& name,
                     const QString& defaultValue = QString()) const override;
    QByteArray ReadBinary(const QString& section, const QString& name) const override;
    bool WriteInt(const QString& section, const QString& name, int value) override;
    bool WriteText(const QString& section, const QString& name, const QString& value) override;
    bool WriteBinary(const QString& section, const QString& name, const QByteArray& value) override;
    bool Sync() override;

private:
    std::unique_ptr<QSettings> m_settings;
};
