#pragma once

#include <functional>
#include <optional>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class ScreenRecorder;

// The Video page: frame rate, format, pointer, clicks, countdown, the camera bubble and the save
// folder, each written into the recorder's options as it changes.
class VideoSettings : public QWidget {
    Q_OBJECT
public:
    // Asks the user for a folder, starting in the one given; none when cancelled.
    using FolderChooser = std::function<std::optional<QString>(const QString& start)>;

    explicit VideoSettings(ScreenRecorder& recorder, QWidget* parent = nullptr);

    bool hevc() const { return m_hevc; }
    // The folder the Folder row names and the chooser starts in.
    QString currentFolder() const;
    void chooseFolder();
    void setFolderChooser(FolderChooser chooser) { m_chooser = std::move(chooser); }

    QComboBox* frameRate() const { return m_frameRate; }
    QComboBox* format() const { return m_format; }
    QCheckBox* showsPointer() const { return m_showsPointer; }
    QCheckBox* showsClicks() const { return m_showsClicks; }
    QCheckBox* countdown() const { return m_countdown; }
    QCheckBox* camera() const { return m_camera; }
    QComboBox* bubbleSize() const { return m_bubbleSize; }
    QLabel* folderName() const { return m_folderName; }
    QLabel* footer() const { return m_footer; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void checkCodecs();

    ScreenRecorder& m_recorder;
    bool m_hevc = true;
    FolderChooser m_chooser;
    QComboBox* m_frameRate;
    QComboBox* m_format;
    QCheckBox* m_showsPointer;
    QCheckBox* m_showsClicks;
    QCheckBox* m_countdown;
    QLabel* m_footer;
    QCheckBox* m_camera;
    QComboBox* m_bubbleSize;
    QLabel* m_folderName;
    QPushButton* m_choose;
};
