#pragma once

// What the program asks of the application as a whole. Main thread only.
namespace App {

// Whether the program shows itself in the taskbar with a main menu (regular, while an editor
// window is open) or lives in the tray only (accessory, from launch). Linux shows every ordinary
// window in the taskbar by itself, so this is kept as a value for those who ask.
enum class ActivationPolicy { accessory, regular };
ActivationPolicy activationPolicy();
void setActivationPolicy(ActivationPolicy policy);

// Brings the program to the front: its most recent window becomes active.
void activate();

// Ends the event loop once the current event has been handled.
void terminate();

// The Fusion style with a light or a dark palette of our own (used by the snapshots).
enum class Appearance { light, dark };
Appearance appearance();
void setAppearance(Appearance appearance);

} // namespace App
