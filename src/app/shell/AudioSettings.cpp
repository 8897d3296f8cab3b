/*
 * Shows the recorder's audio options and writes the user's changes back to them. The recorder
 * holds the truth: each control changes a copy of its options and hands that back, and
 * optionsChanged leads to refresh(), which sets all the controls again. Showing the page also
 * starts a search for microphones on a worker thread, whose answer replaces the list and refreshes
 * the picker.
 */
#include "app/shell/AudioSettings.h"

#include "app/recording/ScreenRecorder.h"
#include "app/shell/SettingsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QLabel>
#include <QSignalBlocker>
#include <QtConcurrent>
#include <QVBoxLayout>

AudioSettings::AudioSettings(ScreenRecorder& recorder, QWidget* parent)
    : QWidget(parent)
    , m_recorder(recorder)
    , m_systemAudio(new QCheckBox(QStringLiteral("Record system audio")))
    , m_microphone(new QCheckBox(QStringLiteral("Record microphone")))
    , m_picker(new QComboBox)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(this);
    layout->addWidget(form);

    form->addSection()->addRow(m_systemAudio);
    form->addFooter(QStringLiteral("Everything this computer plays, as your speakers hear it."));
    QFormLayout* microphone = form->addSection();
    microphone->addRow(m_microphone);
    microphone->addRow(SettingsForm::rowLabel(QStringLiteral("Microphone"), nullptr), m_picker);
    form->addFooter(QStringLiteral("Quillcast uses the microphone only while you record with it on."));

    connect(m_systemAudio, &QCheckBox::toggled, this, [this](bool on) {
        // The whole record is copied and one field changed, because setOptions() takes a full
        // record and the other options must keep their values.
        RecordingOptions options = m_recorder.options();
        options.systemAudio = on;
        m_recorder.setOptions(options);
    });
    connect(m_microphone, &QCheckBox::toggled, this, [this](bool on) {
        RecordingOptions options = m_recorder.options();
        options.microphone = on;
        m_recorder.setOptions(options);
    });
    // activated comes from a choice by the user, not from setCurrentIndex(), so refilling the
    // picker never stores a microphone.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        RecordingOptions options = m_recorder.options();
        const QVariant id = m_picker->itemData(index);
        // The "System Default" row carries a null value, which is stored as no microphone ID.
        options.microphoneID = id.isNull() ? std::nullopt : std::optional(id.toString().toStdString());
        m_recorder.setOptions(options);
    });
    connect(&m_recorder, &ScreenRecorder::optionsChanged, this, &AudioSettings::refresh);
    refresh();
}

void AudioSettings::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    discover();
}

void AudioSettings::discover()
{
    // The server may take a moment to answer: ask on a worker, fill in on the way back.
    auto* watcher = new QFutureWatcher<std::optional<capture::AudioServer>>(this);
    // Connected before setFuture(), so that a quick answer is not missed. The watcher belongs to
    // the page: if the page goes first, the answer is dropped.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        const std::optional<capture::AudioServer> server = watcher->result();
        // No server counts as no microphones, which leaves the picker with its default row.
        m_microphones = server ? server->microphones() : std::vector<capture::AudioDevice> {};
        watcher->deleteLater();
        // The picker is filled before the signal, so listeners find it up to date.
        refresh();
        emit microphonesFound();
    });
    watcher->setFuture(QtConcurrent::run(&capture::queryAudioServer));
}

void AudioSettings::refresh()
{
    const RecordingOptions& options = m_recorder.options();
    // Without the blockers, setChecked() would emit toggled, and the handlers would write
    // half-refreshed controls back into the options.
    const QSignalBlocker blockers[] {
        QSignalBlocker(m_systemAudio), QSignalBlocker(m_microphone), QSignalBlocker(m_picker)};
    m_systemAudio->setChecked(options.systemAudio);
    m_microphone->setChecked(options.microphone);
    m_picker->clear();
    m_picker->addItem(QStringLiteral("System Default"), QVariant());
    for (const capture::AudioDevice& device : m_microphones)
        m_picker->addItem(device.description, device.name);
    // A stored microphone that is not connected selects nothing and stays stored.
    m_picker->setCurrentIndex(
        options.microphoneID ? m_picker->findData(QString::fromStdString(*options.microphoneID)) : 0);
    m_picker->setEnabled(options.microphone);
}
