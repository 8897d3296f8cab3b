#pragma once

#include "kit/Rect.h"

#include <QWidget>

class OverlayPanel;

// What the desktop can do with a movie, offered in a small panel above the card or under the
// editor's Share button: open it, copy its path, e-mail it. It takes clicks without taking focus
// or grabbing the pointer, so nothing waits on it; Esc, a click anywhere else in the program and
// the program losing the focus close it.
class SharePicker : public QWidget {
    Q_OBJECT
public:
    // The side of its anchor a picker opens on.
    enum class Edge { above, below };

    // Opens a new picker centred on anchor (global points): above it, its bottom edge on the
    // anchor's top; below it, its top edge on the anchor's bottom. It is kept inside the screen
    // the anchor is on.
    static OverlayPanel* open(const QString& path, const Rect& anchor, Edge edge = Edge::above);
    // Closes a picker that open() made; nothing for null.
    static void close(OverlayPanel* picker);

private:
    explicit SharePicker(const QString& path);
    void done();

    QString m_path;
};
