/*
 * Keeps the recording options as one JSON byte array in an ini file under the configuration
 * directory. loadOptions() and save() both go through defaults(), which picks its file at the
 * first call and holds it for the rest of the process, while testFolder() looks at the environment
 * on each call.
 */
#include "app/settings/Store.h"

#include "kit/RecordingOptions.h"
#include "platform/desktop/ConfigHome.h"

#include <memory>
#include <QDir>
#include <QFile>
#include <QSettings>

namespace {

constexpr auto kTestSuite = "de.brookandlantern.quillcast.test";
constexpr auto kOptionsKey = "options";

QString storePath(const QString& name)
{
    return desktop::configHome() + QStringLiteral("/quillcast/") + name + QStringLiteral(".ini");
}

} // namespace

namespace Store {

std::optional<std::filesystem::path> testFolder()
{
    const QString value = qEnvironmentVariable("APP_STORE");
    if (value.isEmpty())
        return std::nullopt;
    // With /work as the current directory, "a/../rec" becomes /work/rec.
    return std::filesystem::path(
        QFile::encodeName(QDir::cleanPath(QDir::current().absoluteFilePath(value))).toStdString());
}

bool isOverridden()
{
    return testFolder().has_value();
}

QSettings& standard()
{
    static QSettings settings(storePath(QStringLiteral("quillcast")), QSettings::IniFormat);
    return settings;
}

QSettings& defaults()
{
    static const std::unique_ptr<QSettings> suite = isOverridden()
        ? std::make_unique<QSettings>(storePath(QString::fromLatin1(kTestSuite)), QSettings::IniFormat)
        : nullptr;
    return suite ? *suite : standard();
}

RecordingOptions loadOptions()
{
    const QVariant value = defaults().value(QLatin1String(kOptionsKey));
    // The ini format marks a byte array as such, so it comes back with its type; a plain string
    // under the key fails this test and gives the defaults.
    if (value.typeId() != QMetaType::QByteArray)
        return RecordingOptions();
    const QByteArray json = value.toByteArray();
    try {
        return RecordingOptions::decode(std::string_view(json.constData(), json.size()));
    } catch (const std::exception&) {
        return RecordingOptions();
    }
}

void save(const RecordingOptions& options)
{
    std::string json;
    try {
        json = options.encode();
    } catch (const std::exception&) {
        return;
    }
    // QSettings holds the change in memory and writes the file a little later, from the event loop
    // or when it is synced or destroyed.
    defaults().setValue(QLatin1String(kOptionsKey), QByteArray::fromStdString(json));
}

} // namespace Store
