/*
 * Gives each failure code a fixed text and passes it to std::runtime_error, so what() returns that
 * text.
 */
#include "app/recording/RecError.h"

RecError::RecError(Code code)
    : std::runtime_error(description(code))
    , m_code(code)
{
}

const char* RecError::description(Code code)
{
    switch (code) {
    case windowGone:
        return "The window closed.";
    case displayGone:
        return "The display is gone.";
    case nothingRecorded:
        return "Nothing was recorded.";
    }
    return "";
}
