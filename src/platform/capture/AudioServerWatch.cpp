/*
 * Keeps a snapshot of the PulseAudio sources and defaults behind one connection whose main loop
 * runs only inside current(), on the caller's thread. Each call drops a connection made for
 * another address, takes in waiting events, reconnects if needed, and asks again only when the
 * snapshot is stale. The callbacks reach the shared State through a raw pointer and run while the
 * loop is dispatched, so no lock is needed. A failed connect or query drops the connection, and
 * the next call starts afresh.
 */
#include "platform/capture/AudioServerWatch.h"

#include <chrono>
#include <pulse/pulseaudio.h>
#include <QByteArray>
#include <QtGlobal>

namespace capture {

namespace {

// The limit of one runUntil() call: connecting and asking each get their own.
constexpr auto kTimeout = std::chrono::seconds(2);

struct MainloopFree {
    void operator()(pa_mainloop* m) const { pa_mainloop_free(m); }
};
struct ContextFree {
    void operator()(pa_context* c) const
    {
        // Unref only gives up one reference; disconnecting first ends the connection whoever else
        // still holds the context.
        pa_context_disconnect(c);
        pa_context_unref(c);
    }
};

} // namespace

struct AudioServerWatch::State {
    // The context goes before its loop.
    std::unique_ptr<pa_mainloop, MainloopFree> loop;
    std::unique_ptr<pa_context, ContextFree> context;
    QByteArray address; // $PULSE_SERVER when connected
    bool stale = true; // the server reported a change since `server` was read
    AudioServer server;
    // While asking:
    AudioServer answer;
    int pending = 0;
    bool failed = false;

    // True while still connecting as well, which lets runUntil() wait for the ready state.
    bool alive() const { return context && PA_CONTEXT_IS_GOOD(pa_context_get_state(context.get())); }
    void disconnect()
    {
        // The context uses the loop's API, so it must be gone before the loop is freed.
        context.reset();
        loop.reset();
    }
    // Runs the loop until `done` holds; false on a timeout or a dead connection.
    template <class Done> bool runUntil(Done done);
    // Dispatches what has arrived, without waiting.
    void drain();
    bool connect();
    bool ask();
};

template <class Done> bool AudioServerWatch::State::runUntil(Done done)
{
    // Fixed once, so a steady trickle of events can't stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    while (!done()) {
        if (!alive())
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            deadline - std::chrono::steady_clock::now());
        // One turn of the loop in the order the library demands. The wait is given in
        // microseconds, at most 2,000,000, which fits an int; callbacks run in the dispatch step,
        // after which done() is checked again.
        if (left.count() <= 0 || pa_mainloop_prepare(loop.get(), int(left.count())) < 0
            || pa_mainloop_poll(loop.get()) < 0 || pa_mainloop_dispatch(loop.get()) < 0)
            return false;
    }
    return true;
}

void AudioServerWatch::State::drain()
{
    // Bounded: a server that floods us with events is read again next time.
    for (int i = 0; i < 64 && alive() && pa_mainloop_iterate(loop.get(), 0, nullptr) > 0; ++i) { }
}

bool AudioServerWatch::State::connect()
{
    disconnect();
    // Stored before connecting, so that current() compares later values with the one this
    // connection was made under.
    address = qgetenv("PULSE_SERVER");
    loop.reset(pa_mainloop_new());
    if (!loop)
        return false;
    context.reset(pa_context_new(pa_mainloop_get_api(loop.get()), "Quillcast"));
    // Without autospawn, merely asking about devices doesn't start a server.
    if (!context || pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0
        || !runUntil([&] { return pa_context_get_state(context.get()) == PA_CONTEXT_READY; })) {
        disconnect();
        return false;
    }
    pa_context_set_subscribe_callback(
        context.get(),
        [](pa_context*, pa_subscription_event_type_t, uint32_t, void* data) {
            // Only a mark: ten events in one drain cost a single new query.
            static_cast<State*>(data)->stale = true;
        },
        this);
    pa_operation_unref(pa_context_subscribe(context.get(),
        pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER), nullptr, nullptr));
    // A new connection has no snapshot yet. Subscribing before the first query also means that a
    // change in between is still reported.
    stale = true;
    return true;
}

bool AudioServerWatch::State::ask()
{
    answer = {};
    // Each of the two requests takes one off when it ends, however many sources the list has.
    pending = 2; // server info, source list
    failed = false;
    stale = false; // a change reported while asking makes the next call ask again
    pa_operation_unref(pa_context_get_server_info(
        context.get(),
        [](pa_context*, const pa_server_info* info, void* data) {
            auto* s = static_cast<State*>(data);
            // Without info the count still drops, so the wait ends, and both defaults stay empty.
            if (info) {
                s->answer.defaultSource = QString::fromUtf8(info->default_source_name);
                s->answer.defaultSink = QString::fromUtf8(info->default_sink_name);
            }
            --s->pending;
        },
        this));
    pa_operation_unref(pa_context_get_source_info_list(
        context.get(),
        [](pa_context*, const pa_source_info* info, int eol, void* data) {
            auto* s = static_cast<State*>(data);
            // The list callback runs once per source with eol 0, then a last time with it nonzero
            // and no info to read; a negative value means the list failed.
            if (eol) {
                s->failed = s->failed || eol < 0;
                --s->pending;
                return;
            }
            // An ordinary input has no sink to monitor, which PulseAudio marks with the invalid
            // index.
            s->answer.sources.push_back({QString::fromUtf8(info->name), QString::fromUtf8(info->description),
                info->monitor_of_sink != PA_INVALID_INDEX});
        },
        this));
    if (!runUntil([&] { return pending == 0; }) || failed)
        return false;
    // Replaced only once both replies are in, so a failed query never leaves a half-filled
    // snapshot.
    server = std::move(answer);
    return true;
}

AudioServerWatch::AudioServerWatch()
    : m_state(std::make_unique<State>())
{
}

AudioServerWatch::~AudioServerWatch() = default;

std::optional<AudioServer> AudioServerWatch::current()
{
    State& s = *m_state;
    // An unset and an empty variable compare equal, so going from one to the other keeps the
    // connection.
    if (s.context && s.address != qgetenv("PULSE_SERVER"))
        s.disconnect();
    if (s.context)
        s.drain();
    // Checked after draining, which may be what reveals that the server went away.
    if (!s.alive() && !s.connect())
        return std::nullopt;
    if (s.stale && !s.ask()) {
        // ask() has already cleared stale, so a kept connection would return the old snapshot next
        // time. Dropping it makes connect() set the mark again and stops late replies from
        // reaching the next answer.
        s.disconnect();
        return std::nullopt;
    }
    return s.server;
}

} // namespace capture
