#pragma once

#include "platform/capture/AudioDevices.h"

#include <QWidget>
#include <vector>

class QCheckBox;
class QComboBox;
class ScreenRecorder;

// The Audio page: system audio, the microphone and which microphone, written into the
// recorder's options as they change.
class AudioSettings : public QWidget {
    Q_OBJECT
public:
    explicit AudioSettings(ScreenRecorder& recorder, QWidget* parent = nullptr);

    // The inputs found when the page was last shown, in the server's order.
    const std::vector<capture::AudioDevice>& microphones() const { return m_microphones; }

    QCheckBox* systemAudio() const { return m_systemAudio; }
    QCheckBox* microphone() const { return m_microphone; }
    QComboBox* microphonePicker() const { return m_picker; }

signals:
    // The discovery started by the last showing has filled the list.
    void microphonesFound();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void discover();

    ScreenRecorder& m_recorder;
    std::vector<capture::AudioDevice> m_microphones;
    QCheckBox* m_systemAudio;
    QCheckBox* m_microphone;
    QComboBox* m_picker;
};
