#pragma once

class QMessageBox;

// The About panel: name, icon and version of the program with the maker's credits. One panel,
// reused, never modal.
void showAbout();
QMessageBox* aboutPanel();
