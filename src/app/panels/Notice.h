#pragma once

#include <QObject>
#include <QString>

class HideTask;
class OverlayPanel;

// A short message near the bottom of the screen under the pointer, shown for 2.5 s and then
// faded out; a newer message replaces it at once. The program's one way to report outside its
// windows.
class Notice : public QObject {
    Q_OBJECT
public:
    static constexpr double kWidth = 480;
    static constexpr double kHeight = 80;

    static Notice& shared();

    const QString& text() const { return m_text; }
    OverlayPanel* panel() const { return m_panel; }
    HideTask& hideTask() const { return *m_hideTask; }

    // Shows the message as given (plain text, wrapped inside the panel).
    void show(const QString& message);

signals:
    void textChanged();

private:
    Notice();

    QString m_text;
    OverlayPanel* m_panel = nullptr;
    HideTask* m_hideTask;
};
