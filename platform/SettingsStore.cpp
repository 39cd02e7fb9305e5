#include "platform/SettingsStore.h"

#include <QFile>
#include <QSettings>

#include "platform/Charset.h"

namespace platform {

namespace {

QString keyOf(const std::string& group, const std::string& key) {
    return QString::fromStdString(ansiToUtf8(group)) + "/" + QString::fromStdString(ansiToUtf8(key));
}

}  // namespace

SettingsStore::SettingsStore(const std::string& organisation, const std::string& application)
    : m_settings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             QString::fromStdString(organisation),
                                             QString::fromStdString(application))) {
    m_damaged = m_settings->status() == QSettings::FormatError;
    if (m_damaged) {
        // Keep the damaged file for the user, then start afresh from what could be read.
        const QString name = m_settings->fileName();
        QVariantMap readable;
        for (const QString& k : m_settings->allKeys()) {
            if (!k.isEmpty()) readable.insert(k, m_settings->value(k));
        }
        m_settings.reset();
        QFile::remove(name + ".bad");
        QFile::rename(name, name + ".bad");
        m_settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                 QString::fromStdString(organisation),
                                                 QString::fromStdString(application));
        for (auto it = readable.cbegin(); it != readable.cend(); ++it) m_settings->setValue(it.key(), it.value());
    }
}

SettingsStore::~SettingsStore() = default;

std::string SettingsStore::fileName() const { return m_settings->fileName().toStdString(); }

std::optional<int> SettingsStore::readInt(const std::string& group, const std::string& key) const {
    const QVariant v = m_settings->value(keyOf(group, key));
    if (!v.isValid()) return std::nullopt;
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return n;
}

std::optional<std::string> SettingsStore::readString(const std::string& group, const std::string& key) const {
    const QVariant v = m_settings->value(keyOf(group, key));
    if (!v.isValid()) return std::nullopt;
    return utf8ToAnsi(v.toString().toStdString());
}

void SettingsStore::writeInt(const std::string& group, const std::string& key, int value) {
    m_settings->setValue(keyOf(group, key), value);
}

void SettingsStore::writeString(const std::string& group, const std::string& key, const std::string& value) {
    m_settings->setValue(keyOf(group, key), QString::fromStdString(ansiToUtf8(value)));
}

bool SettingsStore::sync() {
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

}  // namespace platform
