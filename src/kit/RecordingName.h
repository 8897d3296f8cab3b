#pragma once

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

// The one rule for the names of new recordings and of the editor's exports.
namespace RecordingName {

// Raised when no free name can be found; what() is the text shown to the user.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How many candidates unique() tries before it gives up.
inline constexpr int kMaxCandidates = 10000;

// "Quillcast Recording 2026-03-04 at 14.05.09", in the local time zone.
std::string base(std::chrono::system_clock::time_point date);
// The same from an already broken-down local time.
std::string base(const std::tm& localTime);

// The first of "base.ext", "base 2.ext", "base 3.ext", … in `folder` for which `exists` answers
// false. `exists` is asked once per candidate, in that order; nothing else touches the disk.
// Throws Error after kMaxCandidates taken names.
std::filesystem::path unique(const std::filesystem::path& folder, std::string_view base, std::string_view ext,
    const std::function<bool(const std::filesystem::path&)>& exists);

// Seconds into a movie of the poster frame: the middle of a movie shorter than a second, else 0.5.
double posterTime(double duration);

} // namespace RecordingName
