/*
 * Builds shortcut labels from modifier glyphs and key names. display() looks in the special()
 * table first and otherwise upper-cases the typed character. That step decodes UTF-8 to code
 * points, maps each one and encodes the result again.
 */
#include "kit/KeyNames.h"

#include <locale.h>
#include <memory>
#include <type_traits>
#include <wctype.h>

namespace KeyNames {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Bytes of the sequence that `lead` starts, 0 for a byte that cannot start one.
std::size_t sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    // Continuation bytes (0x80 to 0xBF) and 0xF8 upwards end up here.
    return 0;
}

// The code point of the `length`-byte sequence at `at`, or none when it is cut short, overlong
// or a surrogate.
std::optional<char32_t> codePointAt(const std::string& text, std::size_t at, std::size_t length)
{
    // The smallest code point that needs each length, indexed by length. Anything below it is
    // overlong: C0 80 decodes to 0, which is under 0x80.
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (length == 0 || at + length > text.size())
        return std::nullopt;
    const auto lead = static_cast<unsigned char>(text[at]);
    // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        // Each continuation byte adds six bits. For C3 A9 the lead gives 3, and 3 << 6 | 0x29 is
        // 0xE9, é.
        c = c << 6 | (next & 0x3F);
    }
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return std::nullopt;
    return c;
}

// Malformed bytes become U+FFFD, one each.
std::u32string decodeUtf8(const std::string& text)
{
    std::u32string decoded;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = sequenceLength(static_cast<unsigned char>(text[at]));
        const std::optional<char32_t> c = codePointAt(text, at, length);
        decoded += c.value_or(kReplacement);
        // After a failure only one byte is skipped, so a valid character right behind a broken
        // lead survives: E2 41 gives U+FFFD and then A.
        at += c ? length : 1;
    }
    return decoded;
}

// The reverse of decodeUtf8() for valid text: 0xE9 becomes C3 A9 again.
std::string encodeUtf8(const std::u32string& text)
{
    std::string encoded;
    for (char32_t c : text) {
        if (c < 0x80) {
            encoded += static_cast<char>(c);
        } else if (c < 0x800) {
            encoded += static_cast<char>(0xC0 | c >> 6);
            encoded += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            encoded += static_cast<char>(0xE0 | c >> 12);
            encoded += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            encoded += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            encoded += static_cast<char>(0xF0 | c >> 18);
            encoded += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            encoded += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            encoded += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return encoded;
}

// The Unicode simple upper-case mapping, the same whatever locale the process runs in.
std::string upperCased(const std::string& text)
{
    using LocaleHandle = std::unique_ptr<std::remove_pointer_t<locale_t>, decltype(&freelocale)>;
    // Made once, on first use, and kept for the life of the process. newlocale returns null when
    // the system has no C.UTF-8 locale; then only a to z are changed below.
    static const LocaleHandle utf8(newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr), &freelocale);
    std::u32string characters = decodeUtf8(text);
    // Each code point maps to exactly one other, so ß, whose full upper case is two letters, can't
    // expand.
    for (char32_t& c : characters) {
        if (utf8)
            c = static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), utf8.get()));
        else if (c >= U'a' && c <= U'z')
            c -= U'a' - U'A';
    }
    return encodeUtf8(characters);
}

} // namespace

const std::set<std::int64_t>& functionKeys()
{
    // These codes must match the F1 to F12 entries in special(), which supplies their labels.
    static const std::set<std::int64_t> keys {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};
    return keys;
}

const std::map<std::int64_t, std::string>& special()
{
    // Built on the first call and never changed, so the returned reference stays valid.
    static const std::map<std::int64_t, std::string> names {
        {36, "↩"},
        {48, "⇥"},
        {49, "Space"},
        {51, "⌫"},
        {53, "⎋"},
        {76, "⌤"},
        {117, "⌦"},
        {115, "↖"},
        {119, "↘"},
        {116, "⇞"},
        {121, "⇟"},
        {123, "←"},
        {124, "→"},
        {125, "↓"},
        {126, "↑"},
        {122, "F1"},
        {120, "F2"},
        {99, "F3"},
        {118, "F4"},
        {96, "F5"},
        {97, "F6"},
        {98, "F7"},
        {100, "F8"},
        {101, "F9"},
        {109, "F10"},
        {103, "F11"},
        {111, "F12"},
    };
    return names;
}

std::string display(std::int64_t keyCode, Mods mods, const std::optional<std::string>& character)
{
    const auto& names = special();
    std::string name;
    // The table goes before the typed character, so key 49 shows Space and not a blank. Key 36
    // with shift and command gives ⇧⌘↩. An empty character still counts as given and leaves only
    // the glyphs.
    if (const auto found = names.find(keyCode); found != names.end())
        name = found->second;
    else if (character)
        name = upperCased(*character);
    else
        name = "?";
    return mods.symbols() + name;
}

} // namespace KeyNames
