#pragma once

// Puts the movie editor into the program: the menu's "Edit Last Recording…" and "Open
// Recording…", the recording card's Edit, and the editor's windows as the shell keeps its own
// (focus kept off the controls, the taskbar presence while one is open). Called once by main.
namespace EditorEntry {

void install();

} // namespace EditorEntry
