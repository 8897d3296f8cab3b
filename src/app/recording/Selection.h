#pragma once

#include "kit/Rect.h"

#include <optional>
#include <QtGlobal>
#include <variant>

// What the picker returns, or what a start is given ready-made: an area in
// global points (origin bottom left of the primary screen, y up), or one window.
class Selection {
public:
    static Selection area(const Rect& rect) { return Selection(rect); }
    static Selection window(quint32 windowId) { return Selection(windowId); }

    std::optional<Rect> areaRect() const;
    std::optional<quint32> windowId() const;

    friend bool operator==(const Selection& a, const Selection& b) { return a.m_value == b.m_value; }

private:
    explicit Selection(std::variant<Rect, quint32> value)
        : m_value(value)
    {
    }

    std::variant<Rect, quint32> m_value;
};

inline std::optional<Rect> Selection::areaRect() const
{
    if (const Rect* rect = std::get_if<Rect>(&m_value))
        return *rect;
    return std::nullopt;
}

inline std::optional<quint32> Selection::windowId() const
{
    if (const quint32* id = std::get_if<quint32>(&m_value))
        return *id;
    return std::nullopt;
}
