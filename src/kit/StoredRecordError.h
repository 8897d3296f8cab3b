#pragma once

#include <stdexcept>

// A record kept as JSON (the recording options, a shortcut) that cannot be read or written.
// what() is the text shown to the user.
class StoredRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
