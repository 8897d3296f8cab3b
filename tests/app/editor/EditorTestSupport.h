#pragma once

#include <filesystem>
#include <memory>
#include <QPointF>
#include <Qt>

class EditorModel;
class QWidget;

namespace editor_test {

// A real 4-second 320 × 240 movie with two audio tracks, made once per test program.
const std::filesystem::path& movie();
// Loads it into a new model, waiting for the load.
std::shared_ptr<EditorModel> load(const std::filesystem::path& path = movie());

// Mouse events sent straight to a widget, at points in its own coordinates.
void press(QWidget* widget, QPointF at);
void moveTo(QWidget* widget, QPointF at);
void release(QWidget* widget, QPointF at);
// Press, a few moves towards `to`, release.
void drag(QWidget* widget, QPointF from, QPointF to, int steps = 4);

} // namespace editor_test
