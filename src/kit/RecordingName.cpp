/*
 * Turns a moment into a recording name, finds a free path for such a name and picks the poster
 * time. The time-point overload of base() only breaks the time down and leaves the formatting to
 * the other overload. Existence is decided by the caller's function, so this code opens no file.
 */
#include "kit/RecordingName.h"

#include <algorithm>
#include <cstdio>

namespace RecordingName {

std::string base(std::chrono::system_clock::time_point date)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm local {};
    // localtime_r fills the struct given to it, so calls on different threads share no buffer;
    // null means the time has no calendar form.
    if (!localtime_r(&seconds, &local))
        throw Error("The recording time can’t be turned into a file name.");
    return base(local);
}

std::string base(const std::tm& localTime)
{
    // Plain digits need no locale: this is the fixed "yyyy-MM-dd 'at' HH.mm.ss" pattern.
    char buffer[96];
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 2 print as 2026-03.
    std::snprintf(buffer, sizeof buffer, "Quillcast Recording %04d-%02d-%02d at %02d.%02d.%02d",
        localTime.tm_year + 1900, localTime.tm_mon + 1, localTime.tm_mday, localTime.tm_hour,
        localTime.tm_min, localTime.tm_sec);
    return buffer;
}

std::filesystem::path unique(const std::filesystem::path& folder, std::string_view base, std::string_view ext,
    const std::function<bool(const std::filesystem::path&)>& exists)
{
    const std::string suffix = "." + std::string(ext);
    const std::filesystem::path plain = folder / (std::string(base) + suffix);
    if (!exists(plain))
        return plain;
    // The plain name is candidate 1, so numbering starts at 2 and the last try is "base
    // 10000.ext".
    for (int n = 2; n <= kMaxCandidates; ++n) {
        std::filesystem::path candidate = folder / (std::string(base) + " " + std::to_string(n) + suffix);
        if (!exists(candidate))
            return candidate;
    }
    throw Error(
        "There is no free name for “" + std::string(base) + suffix + "” in “" + folder.string() + "”.");
}

double posterTime(double duration)
{
    // A 0.6 s movie gives 0.3, an 8 s movie 0.5.
    return std::min(duration * 0.5, 0.5);
}

} // namespace RecordingName
