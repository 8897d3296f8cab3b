#include "app/shell/ShortcutText.h"

#include "app/recording/Hotkeys.h"
#include "kit/KeyNames.h"

#include <array>
#include <map>
#include <utility>

namespace ShortcutText {

namespace {

// The keys the kit names by a symbol, as Linux desktops name them.
const std::map<std::int64_t, const char*>& keyWords()
{
    static const std::map<std::int64_t, const char*> words {
        {36, "Return"},
        {48, "Tab"},
        {49, "Space"},
        {51, "Backspace"},
        {53, "Esc"},
        {76, "Enter"},
        {117, "Delete"},
        {115, "Home"},
        {119, "End"},
        {116, "Page Up"},
        {121, "Page Down"},
        {123, "Left"},
        {124, "Right"},
        {125, "Down"},
        {126, "Up"},
    };
    return words;
}

} // namespace

QString shown(std::int64_t keyCode, Mods mods, const std::optional<std::string>& character)
{
    static const std::array<std::pair<Mods, const char*>, 4> kModifiers {{
        {Mods::control, "Ctrl"},
        {Mods::option, "Alt"},
        {Mods::shift, "Shift"},
        {Mods::command, "Super"},
    }};
    QString text;
    for (const auto& [modifier, word] : kModifiers) {
        if (!(mods & modifier).isEmpty())
            text += QString::fromLatin1(word) + QLatin1Char('+');
    }
    const auto word = keyWords().find(keyCode);
    if (word != keyWords().end())
        return text + QString::fromLatin1(word->second);
    // The kit's name without modifiers: F1 to F12, or the character in upper case, or "?".
    return text + QString::fromStdString(KeyNames::display(keyCode, Mods(), character));
}

QString shown(const Combo& combo)
{
    return shown(combo.keyCode, combo.mods, KeyboardLayout::character(combo.keyCode));
}

} // namespace ShortcutText
