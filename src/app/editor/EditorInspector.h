#pragma once

#include "app/editor/EditorModel.h"
#include "app/editor/LiveDrag.h"
#include "kit/EditDecision.h"
#include "kit/PixelSize.h"

#include <array>
#include <cstdint>
#include <optional>
#include <QScrollArea>
#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QProgressBar;
class QSlider;
class QToolButton;
class PanelButton;

// The editor's side bar: facts about the edit and every setting that has no place on the
// timeline, in the sections Movie, Clip, Speed, Crop, Audio (when the movie has sound) and
// Export. It keeps no state: it shows the model and writes every choice back through the
// model's undoable change; the volume slider writes live while dragged and records one undo step
// when released. Controls are named (objectName) after what they set, for the window's tests.
class EditorInspector : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;
    // The slider's steps per unit of gain.
    static constexpr int kVolumeSteps = 1000;
    static constexpr double kMaximumVolume = 2;

    struct Aspect {
        const char* label;
        std::optional<double> ratio;
    };
    static constexpr std::array<Aspect, 5> kAspects {
        Aspect {"Free", std::nullopt},
        Aspect {"16:9", 16.0 / 9.0},
        Aspect {"4:3", 4.0 / 3.0},
        Aspect {"1:1", 1.0},
        Aspect {"9:16", 9.0 / 16.0},
    };

    explicit EditorInspector(EditorModel& model, QWidget* parent = nullptr);

    // "1920 × 1080": the picture, or the crop in even pixels.
    static QString outputSize(const EditDecision& edit, PixelSize video);
    // "0.5×", "1×", "1.25×".
    static QString speedText(double speed);
    static QString trackName(int track, int tracks);
    static QString exportNote(EditorModel::ExportFormat format, const EditDecision& edit);
    static QString formatLabel(EditorModel::ExportFormat format);

private:
    QGroupBox* section(const QString& title, QFormLayout*& form);
    void buildAudio(QWidget* content);
    void pressAspect(const Aspect& aspect);
    void volumeMoved(int track, int value);
    void refresh();

    EditorModel& m_model;
    QFormLayout* m_clipForm = nullptr;
    QLabel* m_length;
    QLabel* m_clips;
    QLabel* m_size;
    QLabel* m_from;
    QLabel* m_to;
    PanelButton* m_deleteClip;
    QLabel* m_hint;
    QComboBox* m_speed;
    QCheckBox* m_crop;
    PanelButton* m_removeCrop;
    QFormLayout* m_cropForm = nullptr;
    std::vector<QToolButton*> m_mutes;
    std::vector<QSlider*> m_volumes;
    QComboBox* m_format;
    PanelButton* m_export;
    QProgressBar* m_progress;
    QWidget* m_error;
    QLabel* m_errorText;
    QFormLayout* m_exportForm = nullptr;
    QLabel* m_note;
    // The running slider drag was ended by another edit.
    bool m_volumeCut = false;
    // A slider drag cut short writes nothing more until it is released.
    LiveDrag m_volumeDrag {m_model, [this] { m_volumeCut = true; }}; // last: ends while the view is whole
};
