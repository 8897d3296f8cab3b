#pragma once

#include <QWidget>

class EditorModel;
class QAction;
class QLabel;
class QProgressBar;

// The row between the player and the timeline: frame steps and play/pause, the playhead over the
// output's length, and the export's progress while one runs. The buttons show the window's
// actions, which carry the keys (Left, Space, Right) wherever the focus is.
class TransportBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kProgressWidth = 160;

    TransportBar(
        EditorModel& model, QAction* back, QAction* play, QAction* forward, QWidget* parent = nullptr);

    // "00:12 / 01:15".
    static QString readout(double time, double outputDuration);

    QLabel* readoutLabel() const { return m_readout; }
    QWidget* progress() const { return m_progress; }
    QProgressBar* progressBar() const { return m_bar; }

private:
    void refreshTime();
    void refreshProgress();

    EditorModel& m_model;
    QLabel* m_readout;
    QWidget* m_progress;
    QProgressBar* m_bar;
};
