#pragma once

#include "kit/Rect.h"

#include <QWidget>

class OverlayPanel;

// What the desktop can do with a movie, offered in a small panel above the card: open it, copy
// its path, e-mail it. It takes clicks without taking focus or grabbing the pointer, so nothing
// waits on it.
class SharePicker : public QWidget {
    Q_OBJECT
public:
    // Opens a new picker whose bottom edge sits on the top middle of anchor (global points).
    static OverlayPanel* open(const QString& path, const Rect& anchor);

private:
    explicit SharePicker(const QString& path);
    void done();

    QString m_path;
};
