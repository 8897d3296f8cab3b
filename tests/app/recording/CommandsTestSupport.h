#pragma once

#include "app/recording/ScreenRecorder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <qcoro/qcorotask.h>
#include <QTemporaryDir>
#include <string>
#include <vector>

// The result of a start, once it is known; the start's task itself is dropped, as the menu does.
using StartResult = std::shared_ptr<std::optional<bool>>;
StartResult track(QCoro::Task<bool> start);
// Names phases in test failures.
void PrintTo(ScreenRecorder::Phase phase, std::ostream* out);

// The notice's message, as text that test failures print readably.
std::string noticeText();

// A recorder on the test's X server and sound server whose movies land in a fresh folder, with
// the countdown off and no sound sources unless a test asks for them.
class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static ScreenRecorder& recorder() { return ScreenRecorder::shared(); }
    // The movies saved into the test folder.
    std::vector<std::filesystem::path> movies() const;
    // Part files of this program in the temporary folder.
    static std::vector<std::filesystem::path> parts();

    // Serves the event loop until the phase is reached; false when the time ran out.
    static bool waitForPhase(ScreenRecorder::Phase phase, int timeoutMs = 10000);
    // Serves the event loop until the start has ended and gives its result.
    static bool resultOf(const StartResult& start, int timeoutMs = 15000);
    // Stops a recording that runs and waits until it is saved.
    static void stopAndWaitForSave();

    QTemporaryDir m_folder;
};
