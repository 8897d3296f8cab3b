#include "app/devmodes/SelfTestDetail.h"
#include "app/devmodes/SelfTestEndToEnd.h"
#include "app/devmodes/SelfTestFiles.h"
#include "app/devmodes/SelfTestGroups.h"
#include "app/devmodes/SelfTestSteps.h"
#include "app/editor/Background.h"
#include "app/editor/EditorModel.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditRenderer.h"
#include "app/panels/OverlayPanel.h"
#include "app/recording/RecordingCard.h"
#include "app/recording/ScreenRecorder.h"
#include "app/settings/Store.h"
#include "app/shell/App.h"
#include "platform/media/FilePlacement.h"
#include "platform/media/GifTiming.h"
#include "platform/media/MovieCut.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <QWidget>
#include <type_traits>
#include <utility>

namespace SelfTest {

namespace {

namespace fs = std::filesystem;

// Generous upper bounds: a load or an export that hangs ends in a failed check and cannot block
// the run for good.
constexpr std::chrono::seconds kLoadLimit {60};
constexpr std::chrono::seconds kExportLimit {60};
// The policy goes back once the last window is gone, which happens on the next turn of the loop.
constexpr std::chrono::seconds kPolicyLimit {5};

// The model of the movie, or null when it cannot be loaded within the limit.
QCoro::Task<std::shared_ptr<EditorModel>> loaded(fs::path url)
{
    // The exception is caught inside this inner task, so within() sees a task that ends normally.
    // The path is a parameter, not a capture: it lives in the coroutine's own frame, while the
    // lambda object is gone after this statement.
    QCoro::Task<std::shared_ptr<EditorModel>> loading
        = [](fs::path movie) -> QCoro::Task<std::shared_ptr<EditorModel>> {
        QCoro::Task<std::shared_ptr<EditorModel>> reading = EditorModel::load(std::move(movie));
        try {
            co_return co_await reading;
        } catch (const std::exception&) {
            co_return std::shared_ptr<EditorModel>();
        }
    }(std::move(url));
    // There are two ways to fail: the outer optional is empty after the time limit, and the
    // pointer inside is null after an exception. Both come out as null.
    const std::optional<std::shared_ptr<EditorModel>> model = co_await within(std::move(loading), kLoadLimit);
    co_return model.value_or(nullptr);
}

// What `work` gives on a thread of the editor's, or none when it threw or took longer than an
// export may.
template <typename Work> auto offThread(Work work) -> QCoro::Task<std::optional<std::invoke_result_t<Work>>>
{
    using Result = std::invoke_result_t<Work>;
    // Same pattern as in loaded(): the job is a parameter and so lives as long as the coroutine,
    // and an exception turns into an empty result before within() sees it.
    QCoro::Task<std::optional<Result>> running = [](Work job) -> QCoro::Task<std::optional<Result>> {
        QCoro::Task<Result> working = editor::background(editor::userInitiated(), std::move(job));
        try {
            co_return co_await working;
        } catch (const std::exception&) {
            co_return std::nullopt;
        }
    }(std::move(work));
    // The outer optional tells whether the time sufficed, the inner one whether the job threw.
    // They are flattened because callers treat both as a failed export.
    const std::optional<std::optional<Result>> result = co_await within(std::move(running), kExportLimit);
    co_return result.value_or(std::nullopt);
}

// A fixed export in the test folder: where the renderer is told to write, and the file that
// must come of it.
struct FixedExport {
    media::Destination destination;
    fs::path file;
};

// What an earlier run left at the name is removed first: the renderers never replace a file, so
// the export would otherwise go to another name.
FixedExport freshExport(const std::string& base, const std::string& ext)
{
    const fs::path folder = Store::testFolder().value_or(fs::path("/tmp"));
    const fs::path file = folder / (base + "." + ext);
    std::error_code ignored;
    // The error code keeps remove() from throwing. A file that is not there is the normal case on
    // a first run.
    fs::remove(file, ignored);
    return {{folder, base, ext}, file};
}

// An export succeeded when it wrote its fixed file.
bool wrote(const std::optional<fs::path>& written, const fs::path& file)
{
    return written && *written == file;
}

// The samples were copied: the video keeps the source's codec, sample entry and size (its
// samples are compared apart; the frames bridged to each key frame add their own parameter sets).
bool sameVideo(const Movie& source, const Movie& copy)
{
    return source.video && copy.video && source.video->codec == copy.video->codec
        && source.video->codecTag == copy.video->codecTag && source.video->size == copy.video->size;
}

void closeEditorWindows()
{
    for (QWidget* window : EditorWindow::windows())
        window->close();
}

// The image count, and the delays when they are not all one.
QString gifTiming(const std::vector<int>& delays)
{
    QString text = QString::number(delays.size());
    const auto [shortest, longest] = std::minmax_element(delays.begin(), delays.end());
    if (shortest != delays.end() && *shortest != *longest)
        text += QStringLiteral(", delays %1 to %2 cs").arg(*shortest).arg(*longest);
    else if (shortest != delays.end())
        text += QStringLiteral(", each %1 cs").arg(*shortest);
    return text;
}

bool policyIs(App::ActivationPolicy policy)
{
    return App::activationPolicy() == policy;
}

} // namespace

QCoro::Task<> editor()
{
    const std::optional<Recording> last = ScreenRecorder::shared().last();
    std::shared_ptr<EditorModel> model;
    if (last) {
        // Every awaited task is made first: GCC 12 destroys the temporaries of an awaited
        // expression twice.
        QCoro::Task<std::shared_ptr<EditorModel>> opening = loaded(last->url);
        model = co_await opening;
    }
    if (!model) {
        check(QStringLiteral("editor opens the last recording"), false);
        co_return;
    }
    const EditorModel& state = *model;
    const double sourceDuration = state.edit().sourceDuration();
    const double cutDuration = sourceDuration - 0.5;
    model->seek(0.5);
    model->split();
    check(QStringLiteral("split at the playhead makes two clips"), state.edit().clips().size() == 2);
    model->setSelection(state.edit().clips().front().id);
    model->deleteClip();
    check(QStringLiteral("delete removes the clip"),
        state.edit().clips().size() == 1 && std::abs(state.edit().outputDuration() - cutDuration) < 0.01);
    model->undo();
    check(QStringLiteral("undo brings it back"), state.edit().clips().size() == 2);
    model->redo();
    check(QStringLiteral("redo cuts it again"), state.edit().clips().size() == 1);

    // Always H.264, whatever the recorder's codec, with the renderer the editor's export runs.
    const fs::path source = state.url();
    const EditDecision cut = state.edit();
    const FixedExport cutTo = freshExport("edit-cut", "mp4");
    auto cutting = offThread([source, cut, to = cutTo.destination] {
        const bool copies = EditRenderer::copies(source, cut);
        const fs::path written = EditRenderer::exportMovie(source, cut, Codec::h264, to, {});
        return std::pair(written, copies && media::keepsSamplesOf(written, source));
    });
    const std::optional<std::pair<fs::path, bool>> cutExport = co_await cutting;
    const bool cutWritten = cutExport && cutExport->first == cutTo.file;
    const Movie sourceMovie = co_await measure(source);
    const Movie cutMovie = co_await measure(cutTo.file);
    // What the label promises: the file was copied, not merely an edit that could be.
    check(QStringLiteral("cut export copies without encoding"),
        cut.isPassthrough() && cutWritten && cutExport->second && sameVideo(sourceMovie, cutMovie));
    check(QStringLiteral("cut export is the source minus the cut"),
        cutWritten && std::abs(cutMovie.duration - cutDuration) < 0.15,
        SelfTestDetail::real(cutMovie.duration) + QStringLiteral(" vs ") + SelfTestDetail::real(cutDuration));

    model->change([](EditDecision& edit) {
        edit.setSpeed(2);
        edit.setCrop(Rect(0.25, 0.25, 0.5, 0.5));
    });
    const EditDecision fast = state.edit();
    const FixedExport fastTo = freshExport("edit-fast", "mp4");
    auto fastening = offThread([source, fast, to = fastTo.destination] {
        return EditRenderer::exportMovie(source, fast, Codec::h264, to, {});
    });
    const std::optional<fs::path> fastExport = co_await fastening;
    const Movie fastMovie = co_await measure(fastTo.file);
    check(QStringLiteral("2x export is half as long"),
        wrote(fastExport, fastTo.file) && std::abs(fastMovie.duration - cutDuration * 0.5) < 0.15,
        SelfTestDetail::real(fastMovie.duration));
    const PixelRect crop = EditDecision::cropPixels(fast.crop().value_or(Rect()), state.pictureSize());
    check(QStringLiteral("crop export has the crop's even pixel size"),
        fastMovie.videoSize && fastMovie.videoSize->width == crop.width
            && fastMovie.videoSize->height == crop.height,
        SelfTestDetail::size(fastMovie.videoSize) + QStringLiteral(" vs ")
            + SelfTestDetail::rect(Rect(static_cast<double>(crop.x), static_cast<double>(crop.y),
                static_cast<double>(crop.width), static_cast<double>(crop.height))));

    const FixedExport gifTo = freshExport("edit", "gif");
    auto animating = offThread(
        [source, fast, to = gifTo.destination] { return EditRenderer::exportGIF(source, fast, to, {}); });
    const std::optional<fs::path> gifExport = co_await animating;
    auto timing = offThread([file = gifTo.file] { return media::gifDelays(file); });
    const std::optional<std::vector<int>> read = co_await timing;
    const std::vector<int> delays = read.value_or(std::vector<int> {});
    check(QStringLiteral("GIF export has 10 frames a second"),
        wrote(gifExport, gifTo.file) && gifFollowsPlan(delays, fast.outputDuration()), gifTiming(delays));

    QWidget* shown = nullptr;
    try {
        shown = EditorWindow::show(model);
    } catch (const std::exception&) {
        model->close();
    }
    check(QStringLiteral("editor window shows Quillcast in the Dock"),
        shown && policyIs(App::ActivationPolicy::regular) && !EditorWindow::windows().empty());
    closeEditorWindows();
    co_await waitUntil([] { return policyIs(App::ActivationPolicy::accessory); }, kPolicyLimit);
    check(QStringLiteral("closing the last editor hides Quillcast from the Dock again"),
        policyIs(App::ActivationPolicy::accessory));
}

namespace EndToEnd {

QCoro::Task<bool> cardEditor(State& state)
{
    RecordingCard& card = RecordingCard::shared();
    const fs::path& url = state.recording->url;
    card.edit();
    co_await waitUntil([&url] { return EditorWindow::model(url) != nullptr; }, 5s);
    const std::shared_ptr<EditorModel> model = EditorWindow::model(url);
    if (!model) {
        check(QStringLiteral("card Edit opens the editor"), false);
        closeEditorWindows();
        co_return false;
    }
    const EditorModel* const editor = model.get();
    check(QStringLiteral("card Edit opens the editor and hides the card"), !visible(card.panel()));

    model->exportEdit();
    co_await waitUntil([editor] { return editor->lastExport() && !editor->exportProgress(); }, 20s);
    // The card follows once the new movie's poster is taken, off this thread.
    co_await waitUntil(
        [editor, &card] {
            return card.recording() && card.recording()->url == editor->lastExport() && visible(card.panel());
        },
        10s);
    const std::optional<fs::path> first = editor->lastExport();
    std::error_code error;
    check(QStringLiteral("Export writes the movie next to the recording"),
        first && fs::exists(*first, error) && first->parent_path() == url.parent_path());
    const std::optional<fs::path> onCard
        = card.recording() ? std::optional(card.recording()->url) : std::nullopt;
    check(
        QStringLiteral("Export shows the card with the new movie"), onCard == first && visible(card.panel()));
    check(QStringLiteral("Export and Share are ready again after an export"), !editor->exportProgress());

    model->share();
    co_await waitUntil([editor] { return editor->sharePicker() != nullptr; }, 5s);
    check(QStringLiteral("Share opens the share sheet and reuses the export"),
        editor->sharePicker() && editor->lastExport() == first);

    model->change([](EditDecision& edit) { edit.setSpeed(2); });
    model->share();
    const std::optional<fs::path>* const firstExport = &first;
    co_await waitUntil(
        [editor, firstExport] { return editor->lastExport() != *firstExport && !editor->exportProgress(); },
        20s);
    check(QStringLiteral("Share exports again after a change"),
        editor->lastExport() && editor->lastExport() != first);

    closeEditorWindows();
    co_return true;
}

} // namespace EndToEnd

} // namespace SelfTest
