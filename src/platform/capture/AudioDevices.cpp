#include "platform/capture/AudioDevices.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <pulse/pulseaudio.h>

namespace capture {

namespace {

constexpr auto kTimeout = std::chrono::seconds(2);

struct MainloopFree {
    void operator()(pa_mainloop* m) const { pa_mainloop_free(m); }
};
struct ContextFree {
    void operator()(pa_context* c) const
    {
        pa_context_disconnect(c);
        pa_context_unref(c);
    }
};

struct Query {
    AudioServer server;
    int pending = 2; // server info, source list
    bool failed = false;
};

void onServerInfo(pa_context*, const pa_server_info* info, void* data)
{
    auto* q = static_cast<Query*>(data);
    if (info) {
        q->server.defaultSource = QString::fromUtf8(info->default_source_name);
        q->server.defaultSink = QString::fromUtf8(info->default_sink_name);
    }
    --q->pending;
}

void onSource(pa_context*, const pa_source_info* info, int eol, void* data)
{
    auto* q = static_cast<Query*>(data);
    if (eol) {
        q->failed = q->failed || eol < 0;
        --q->pending;
        return;
    }
    q->server.sources.push_back({QString::fromUtf8(info->name), QString::fromUtf8(info->description),
        info->monitor_of_sink != PA_INVALID_INDEX});
}

} // namespace

std::vector<AudioDevice> AudioServer::microphones() const
{
    std::vector<AudioDevice> result;
    std::copy_if(sources.begin(), sources.end(), std::back_inserter(result),
        [](const AudioDevice& d) { return !d.monitor; });
    return result;
}

std::optional<QString> AudioServer::microphone(const QString& id) const
{
    const auto inputs = microphones();
    const bool present
        = std::any_of(inputs.begin(), inputs.end(), [&](const AudioDevice& d) { return d.name == id; });
    return present && !id.isEmpty() ? std::optional(id) : std::nullopt;
}

std::optional<AudioServer> queryAudioServer()
{
    Query query; // outlives the context, whose callbacks write into it
    std::unique_ptr<pa_mainloop, MainloopFree> loop(pa_mainloop_new());
    if (!loop)
        return std::nullopt;
    std::unique_ptr<pa_context, ContextFree> context(
        pa_context_new(pa_mainloop_get_api(loop.get()), "Quillcast"));
    if (!context || pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return std::nullopt;

    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    // Runs the loop until `done` holds; false on a timeout or a dead connection.
    auto runUntil = [&](auto done) {
        while (!done()) {
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context.get())))
                return false;
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || pa_mainloop_prepare(loop.get(), int(left.count())) < 0
                || pa_mainloop_poll(loop.get()) < 0 || pa_mainloop_dispatch(loop.get()) < 0)
                return false;
        }
        return true;
    };
    if (!runUntil([&] { return pa_context_get_state(context.get()) == PA_CONTEXT_READY; }))
        return std::nullopt;

    pa_operation_unref(pa_context_get_server_info(context.get(), onServerInfo, &query));
    pa_operation_unref(pa_context_get_source_info_list(context.get(), onSource, &query));
    if (!runUntil([&] { return query.pending == 0; }) || query.failed)
        return std::nullopt;
    return query.server;
}

} // namespace capture
