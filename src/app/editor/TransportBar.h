#pragma once

#include <QWidget>

class EditorModel;
class QAction;
class QLabel;
class QProgressBar;

// The row between the player and the timeline: frame steps and play/pause, the playhead over the
// output's length, and the export's progress while one runs. While the side bar is hidden it
// also says why the last export failed, which the side bar would otherwise show. The buttons show the
// window's actions, which carry the keys (Left, Space, Right) wherever the focus is.
class TransportBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kProgressWidth = 160;
    static constexpr int kFailureWidth = 360;

    TransportBar(
        EditorModel& model, QAction* back, QAction* play, QAction* forward, QWidget* parent = nullptr);

    // "00:12 / 01:15".
    static QString readout(double time, double outputDuration);

    QLabel* readoutLabel() const { return m_readout; }
    QWidget* progress() const { return m_progress; }
    QWidget* failure() const { return m_failure; }
    QLabel* failureText() const { return m_failureText; }
    void setShowsFailure(bool shows);

private:
    void refreshTime();
    void refreshProgress();

    EditorModel& m_model;
    QLabel* m_readout;
    QWidget* m_progress;
    QProgressBar* m_bar;
    QWidget* m_failure;
    QLabel* m_failureText;
    bool m_showsFailure = false;
};
