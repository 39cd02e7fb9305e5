#include "platform/SettingsStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include "platform/Charset.h"

namespace platform {

namespace {

QString keyOf(const std::string& group, const std::string& key) {
    return QString::fromStdString(ansiToUtf8(group)) + "/" +
           QString::fromStdString(ansiToUtf8(key));
}

// The QSettings object for the file, holding the given values as changes.
std::unique_ptr<QSettings> openSettings(const std::string& organisation,
                                        const std::string& application,
                                        const QVariantMap& values = {}) {
    auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                QString::fromStdString(organisation),
                                                QString::fromStdString(application));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings->setValue(it.key(), it.value());
    return settings;
}

QVariantMap valuesOf(const QSettings& settings) {
    QVariantMap all;
    for (const QString& k : settings.allKeys()) {
        if (!k.isEmpty()) all.insert(k, settings.value(k));  // "=value" has no key
    }
    return all;
}

}  // namespace

SettingsStore::SettingsStore(const std::string& organisation, const std::string& application,
                             bool readOnly)
    : m_organisation(organisation),
      m_application(application),
      m_settings(openSettings(organisation, application)),
      m_readOnly(readOnly) {
    // QSettings parses the groups of an INI file only when they are first read, and only then
    // reports a format error: read every key now so that damage anywhere in the file shows.
    valuesOf(*m_settings);
    m_damaged = m_settings->status() == QSettings::FormatError;
    if (!m_damaged) return;
    // Nothing of a damaged file is trusted: the store starts empty, so the program takes its
    // defaults and writes a clean file. The damaged file stays beside it for the user.
    // A read-only store leaves the file alone and reads nothing from it.
    if (m_readOnly) return;
    const QString name = m_settings->fileName();
    m_settings.reset();
    QFile::remove(name + ".bad");
    QFile::rename(name, name + ".bad");
    m_settings = openSettings(m_organisation, m_application);
}

SettingsStore::~SettingsStore() = default;

std::string SettingsStore::fileName() const {
    return m_settings->fileName().toStdString();
}

QVariant SettingsStore::value(const std::string& group, const std::string& key) const {
    if (m_damaged && m_readOnly) return {};
    return m_settings->value(keyOf(group, key));
}

std::optional<int> SettingsStore::readInt(const std::string& group, const std::string& key) const {
    const QVariant v = value(group, key);
    if (!v.isValid()) return std::nullopt;
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return n;
}

std::optional<std::string> SettingsStore::readString(const std::string& group,
                                                     const std::string& key) const {
    const QVariant v = value(group, key);
    if (!v.isValid()) return std::nullopt;
    if (v.typeId() == QMetaType::QByteArray) return v.toByteArray().toStdString();
    return v.toString().toStdString();
}

void SettingsStore::writeInt(const std::string& group, const std::string& key, int value) {
    if (m_readOnly) return;
    m_settings->setValue(keyOf(group, key), value);
}

void SettingsStore::writeString(const std::string& group, const std::string& key,
                                const std::string& value) {
    if (m_readOnly) return;
    // UTF-8 text is stored as text; other bytes (a file name need not be UTF-8) as a byte array,
    // so that every string reads back exactly as it was written.
    const QByteArray bytes = QByteArray::fromStdString(value);
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() == bytes)
        m_settings->setValue(keyOf(group, key), text);
    else
        m_settings->setValue(keyOf(group, key), bytes);
}

bool SettingsStore::sync() {
    if (m_readOnly) return false;
    // QSettings keeps an error status for good. After a failure, carry every value over to a
    // fresh one, so that this sync writes them again and reports its own outcome.
    if (m_settings->status() != QSettings::NoError) {
        const QVariantMap values = valuesOf(*m_settings);
        m_settings.reset();
        m_settings = openSettings(m_organisation, m_application, values);
    }
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError) return false;
    // QSettings replaces the file by a rename but leaves the folder unsynced; sync it so the
    // new file survives a power loss.
    const QByteArray folder = QFileInfo(m_settings->fileName()).absolutePath().toLocal8Bit();
    if (const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
        fsync(fd);
        ::close(fd);
    }
    return true;
}

}  // namespace platform
