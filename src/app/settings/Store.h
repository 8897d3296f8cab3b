#pragma once

#include <filesystem>
#include <optional>

class QSettings;
struct RecordingOptions;

// Where the program's settings live, and the one recording-options record.
// With APP_STORE naming a folder the program runs against that folder: its
// recordings go there and its settings move to a separate test store, so that
// test runs never touch a user's real settings.
namespace Store {

// The folder named by APP_STORE (relative to the current directory), as an absolute
// path; none when the variable is unset or empty. Nothing is created here: a mode that
// refuses the folder must leave no trace of it, and a save creates the folder it saves to.
std::optional<std::filesystem::path> testFolder();

bool isOverridden();

// The store in use, chosen once at first use: the test store when overridden,
// otherwise the standard store.
QSettings& defaults();

// The standard store, whatever APP_STORE says (for the few keys that always
// live there, such as "updates.beta").
QSettings& standard();

// Never fails: a missing, non-data or invalid record gives the defaults, and
// nothing is written back.
RecordingOptions loadOptions();

// Stores the record's compact JSON under "options"; a record that cannot be
// encoded leaves the stored one as it was.
void save(const RecordingOptions& options);

} // namespace Store
