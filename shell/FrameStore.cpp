#include "shell/FrameStore.h"

#include <QSettings>

namespace {

QString Key(const QString& section, const QString& name)
{
    QString path = section;
    path.replace('\\', '/');
    return path.isEmpty() ? name : path + '/' + name;
}

} // namespace

CUserFrameStore::CUserFrameStore()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             QStringLiteral("Ostrel Software"),
                                             QStringLiteral("Korvex")))
{
}

CUserFrameStore::~CUserFrameStore() = default;

int CUserFrameStore::ReadInt(const QString& section, const QString& name, int defaultValue) const
{
    bool ok = false;
    const int value = m_settings->value(Key(section, name)).toInt(&ok);
    return ok ? value : defaultValue;
}

QString CUserFrameStore::ReadText(const QString& section, const QString& name,
                                  const QString& defaultValue) const
{
    const QVariant value = m_settings->value(Key(section, name));
    return value.isValid() ? value.toString() : defaultValue;
}

QByteArray CUserFrameStore::ReadBinary(const QString& section, const QString& name) const
{
    return m_settings->value(Key(section, name)).toByteArray();
}

bool CUserFrameStore::WriteInt(const QString& section, const QString& name, int value)
{
    m_settings->setValue(Key(section, name), value);
    return Sync();
}

bool CUserFrameStore::WriteText(const QString& section, const QString& name, const QString& value)
{
    m_settings->setValue(Key(section, name), value);
    return Sync();
}

bool CUserFrameStore::WriteBinary(const QString& section, const QString& name,
                                  const QByteArray& value)
{
    m_settings->setValue(Key(section, name), value);
    return Sync();
}

bool CUserFrameStore::Sync()
{
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}
