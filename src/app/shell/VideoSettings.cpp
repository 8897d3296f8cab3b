/*
 * Edits the recorder's options through a form and mirrors them back into it. A user's change
 * copies the current options, alters one field and hands the whole record to setOptions();
 * optionsChanged then runs refresh(), which sets every control from the recorder. The page
 * therefore keeps no options of its own, and changes made elsewhere show up the same way.
 * refresh() blocks the controls' signals so that this circle ends there. The codec check is
 * separate: it runs after each show and affects only m_hevc and the footer.
 */
#include "app/shell/VideoSettings.h"

#include "app/recording/ScreenRecorder.h"
#include "app/shell/SettingsForm.h"
#include "kit/Bubble.h"
#include "platform/capture/RecordingOutput.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr auto kHevcText
    = "HEVC keeps 5K and 6K displays at full size. H.264 plays everywhere, up to 4096 pixels wide.";
constexpr auto kNoHevcText = "This computer can’t record HEVC, so Quillcast uses H.264.";

// The shown name of a folder: its last path component ("/" for the root).
QString lastComponent(const QString& path)
{
    // cleanPath() removes a trailing slash, which would otherwise leave fileName() empty:
    // "/data/Videos/" gives "Videos". For "/" the name is empty even so, and the path itself is
    // returned.
    const QString name = QFileInfo(QDir::cleanPath(path)).fileName();
    return name.isEmpty() ? QDir::cleanPath(path) : name;
}

// Selects the choice tagged with `value`, adding a "Custom"-style choice first when none is.
void select(QComboBox* box, int value, int fixedChoices, const QString& extraTitle)
{
    // Removes the extra choice of an earlier call, so that at most one exists and it is always the
    // current one. With three fixed choices, at 0 to 2, the extra one gets index 3.
    while (box->count() > fixedChoices)
        box->removeItem(fixedChoices);
    int index = box->findData(value);
    if (index < 0) {
        box->addItem(extraTitle, value);
        index = fixedChoices;
    }
    box->setCurrentIndex(index);
}

} // namespace

VideoSettings::VideoSettings(ScreenRecorder& recorder, QWidget* parent)
    : QWidget(parent)
    , m_recorder(recorder)
    , m_frameRate(new QComboBox)
    , m_format(new QComboBox)
    , m_showsPointer(new QCheckBox(QStringLiteral("Show pointer")))
    , m_showsClicks(new QCheckBox(QStringLiteral("Show clicks")))
    , m_countdown(new QCheckBox(QStringLiteral("Count down 3, 2, 1")))
    , m_camera(new QCheckBox(QStringLiteral("Show camera bubble")))
    , m_bubbleSize(new QComboBox)
    , m_folderName(new QLabel)
    , m_choose(new QPushButton(QStringLiteral("Choose…")))
{
    // The default chooser, which setFolderChooser() can replace. The dialog reports a cancel as an
    // empty string; it becomes nullopt here, so that chooseFolder() leaves the options alone.
    m_chooser = [this](const QString& start) -> std::optional<QString> {
        const QString folder
            = QFileDialog::getExistingDirectory(this, QString(), start, QFileDialog::ShowDirsOnly);
        if (folder.isEmpty())
            return std::nullopt;
        return folder;
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(this);
    layout->addWidget(form);

    QFormLayout* capture = form->addSection();
    // One item per entry of frameRates, in order: refresh() passes the size of that list to
    // select() as the number of fixed choices.
    for (std::int64_t fps : RecordingOptions::frameRates)
        m_frameRate->addItem(QStringLiteral("%1 fps").arg(fps), static_cast<int>(fps));
    for (Codec codec : allCodecs) {
        const std::string_view name = title(codec);
        m_format->addItem(
            QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), static_cast<int>(codec));
    }
    capture->addRow(SettingsForm::rowLabel(QStringLiteral("Frame rate"), nullptr), m_frameRate);
    capture->addRow(SettingsForm::rowLabel(QStringLiteral("Format"), nullptr), m_format);
    capture->addRow(m_showsPointer);
    capture->addRow(m_showsClicks);
    capture->addRow(m_countdown);
    m_footer = form->addFooter(QString::fromUtf8(kHevcText));

    QFormLayout* camera = form->addSection(QStringLiteral("Camera"));
    // These three must stay the first items, at 0 to 2, since refresh() treats whatever follows as
    // the custom one. The tags are stored as int but compared as double, so a fixed size is
    // recognised only if it is a whole number.
    m_bubbleSize->addItem(QStringLiteral("Small"), static_cast<int>(Bubble::small));
    m_bubbleSize->addItem(QStringLiteral("Medium"), static_cast<int>(Bubble::medium));
    m_bubbleSize->addItem(QStringLiteral("Large"), static_cast<int>(Bubble::large));
    camera->addRow(m_camera);
    camera->addRow(SettingsForm::rowLabel(QStringLiteral("Bubble size"), nullptr), m_bubbleSize);

    QFormLayout* save = form->addSection(QStringLiteral("Save"));
    auto* folderRow = new QHBoxLayout;
    folderRow->setSpacing(8);
    folderRow->addStretch();
    SettingsForm::setSecondary(m_folderName);
    // Keeps a folder name that contains markup characters from being read as rich text.
    m_folderName->setTextFormat(Qt::PlainText);
    folderRow->addWidget(m_folderName);
    folderRow->addWidget(m_choose);
    save->addRow(SettingsForm::rowLabel(QStringLiteral("Folder"), nullptr), folderRow);

    // Starts from the recorder's options at the moment of the change, not from a copy made when
    // the page was built, so one control can't undo what another has written.
    const auto change = [this](auto edit) {
        RecordingOptions options = m_recorder.options();
        edit(options);
        m_recorder.setOptions(options);
    };
    // activated comes only from the user's choice, not from setCurrentIndex(). The check boxes
    // below use toggled, which setChecked() emits as well; for them the blockers in refresh() are
    // essential.
    connect(m_frameRate, &QComboBox::activated, this, [this, change](int index) {
        change([&](RecordingOptions& o) { o.fps = m_frameRate->itemData(index).toInt(); });
    });
    connect(m_format, &QComboBox::activated, this, [this, change](int index) {
        change([&](RecordingOptions& o) { o.codec = static_cast<Codec>(m_format->itemData(index).toInt()); });
    });
    connect(m_showsPointer, &QCheckBox::toggled, this,
        [change](bool on) { change([on](RecordingOptions& o) { o.showsPointer = on; }); });
    connect(m_showsClicks, &QCheckBox::toggled, this,
        [change](bool on) { change([on](RecordingOptions& o) { o.showsClicks = on; }); });
    connect(m_countdown, &QCheckBox::toggled, this,
        [change](bool on) { change([on](RecordingOptions& o) { o.countdown = on; }); });
    connect(m_camera, &QCheckBox::toggled, this,
        [change](bool on) { change([on](RecordingOptions& o) { o.camera = on; }); });
    connect(m_bubbleSize, &QComboBox::activated, this, [this, change](int index) {
        // "Custom" is tagged with the current diameter: choosing it writes an equal record.
        change([&](RecordingOptions& o) { o.bubbleDiameter = m_bubbleSize->itemData(index).toDouble(); });
    });
    connect(m_choose, &QPushButton::clicked, this, &VideoSettings::chooseFolder);
    connect(&m_recorder, &ScreenRecorder::optionsChanged, this, &VideoSettings::refresh);
    // Fills the controls for the first time; until here they hold no values from the recorder.
    refresh();
}

QString VideoSettings::currentFolder() const
{
    return QFile::decodeName(m_recorder.saveFolder().c_str());
}

void VideoSettings::chooseFolder()
{
    const std::optional<QString> folder = m_chooser(currentFolder());
    if (!folder)
        return;
    RecordingOptions options = m_recorder.options();
    options.folderPath = folder->toStdString();
    m_recorder.setOptions(options);
}

void VideoSettings::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Puts the codec query off until control is back in the event loop, so that it doesn't hold up
    // the show event. With this page as context, the call is dropped if the page is deleted first.
    QTimer::singleShot(0, this, &VideoSettings::checkCodecs);
}

void VideoSettings::checkCodecs()
{
    // Until the first check m_hevc is true and the footer has the HEVC text. The Format box keeps
    // all its choices whatever the answer.
    m_hevc = capture::RecordingOutput::availableVideoCodecTypes().contains(QStringLiteral("hvc1"));
    m_footer->setText(QString::fromUtf8(m_hevc ? kHevcText : kNoHevcText));
}

void VideoSettings::refresh()
{
    const RecordingOptions& options = m_recorder.options();
    // Held until the function returns. Without them a setChecked() that changes a box would write
    // options back, and so start another refresh(), while this one is half done.
    const QSignalBlocker blockers[] {QSignalBlocker(m_frameRate), QSignalBlocker(m_format),
        QSignalBlocker(m_showsPointer), QSignalBlocker(m_showsClicks), QSignalBlocker(m_countdown),
        QSignalBlocker(m_camera), QSignalBlocker(m_bubbleSize)};
    // A stored rate outside the list is still shown: if 25 were not among the fixed rates, "25
    // fps" would be added behind them and selected.
    select(m_frameRate, static_cast<int>(options.fps), static_cast<int>(RecordingOptions::frameRates.size()),
        QStringLiteral("%1 fps").arg(options.fps));
    m_format->setCurrentIndex(m_format->findData(static_cast<int>(options.codec)));
    m_showsPointer->setChecked(options.showsPointer);
    m_showsClicks->setChecked(options.showsClicks);
    m_countdown->setChecked(options.countdown);
    m_camera->setChecked(options.camera);
    // A diameter the user resized the bubble to on screen shows as "Custom".
    while (m_bubbleSize->count() > 3)
        m_bubbleSize->removeItem(3);
    // -1 means that no fixed size matches. A diameter equal to the Medium tag gives 1; one that
    // equals none of the three adds "Custom" at index 3.
    int size = -1;
    for (int i = 0; i < 3; ++i) {
        if (m_bubbleSize->itemData(i).toDouble() == options.bubbleDiameter)
            size = i;
    }
    if (size < 0) {
        // Tagged with the exact double, not rounded to int, so that choosing "Custom" again keeps
        // the diameter as it is.
        m_bubbleSize->addItem(QStringLiteral("Custom"), options.bubbleDiameter);
        size = 3;
    }
    m_bubbleSize->setCurrentIndex(size);
    // The size stays visible and up to date while the camera is off, but can't be changed.
    m_bubbleSize->setEnabled(options.camera);
    m_folderName->setText(lastComponent(currentFolder()));
}
