#pragma once

#include <cstdlib>
#include <memory>
#include <type_traits>
#include <xcb/xcb.h>

namespace x11 {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// XCB replies are malloc'd; they are released with free().
template <class T> using Reply = std::unique_ptr<T, FreeDeleter>;

// Waits for the reply to `cookie`; null when the server answered with an error, which is
// dropped here (the caller treats a missing reply as "not there").
template <class ReplyFn, class Cookie> auto get(xcb_connection_t* c, ReplyFn fn, Cookie cookie)
{
    xcb_generic_error_t* error = nullptr;
    auto* reply = fn(c, cookie, &error);
    std::free(error);
    return Reply<std::remove_pointer_t<decltype(reply)>>(reply);
}

// True when a void request made with its _checked variant succeeded.
inline bool succeeded(xcb_connection_t* c, xcb_void_cookie_t cookie)
{
    xcb_generic_error_t* error = xcb_request_check(c, cookie);
    std::free(error);
    return error == nullptr;
}

} // namespace x11
