#pragma once

#include <stdexcept>

// The recorder's own failures; what() is the text the user reads after the
// notice's prefix.
class RecError : public std::runtime_error {
public:
    enum Code { windowGone, displayGone, nothingRecorded };

    explicit RecError(Code code);

    Code code() const { return m_code; }

    static const char* description(Code code);

private:
    Code m_code;
};
