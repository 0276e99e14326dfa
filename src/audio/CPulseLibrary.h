// libpulse's functions that live capture uses, found in the library when a capture or a
// look-up of a source starts.
#pragma once

#include "platform/CSharedLibrary.h"

#include <pulse/pulseaudio.h>

#include <string>

// Each pointer bears the name of the libpulse function it stands for, so a call through an object
// reads like a direct one. The types come from pulseaudio.h by decltype, which keeps them in step
// with the header and makes no link-time reference to libpulse. The leading :: is needed because
// the member's own name hides the function. Callers test Usable() before they call through these.
class CPulseLibrary : public CSharedLibrary {
public:
    static const char* const FILE_NAME;
    explicit CPulseLibrary(const std::string& fileName = FILE_NAME);

    // Adding a function takes two steps, a member here and a Find in the constructor; without the
    // second the pointer stays null.
    decltype(&::pa_threaded_mainloop_new) pa_threaded_mainloop_new = nullptr;
    decltype(&::pa_threaded_mainloop_free) pa_threaded_mainloop_free = nullptr;
    decltype(&::pa_threaded_mainloop_start) pa_threaded_mainloop_start = nullptr;
    decltype(&::pa_threaded_mainloop_stop) pa_threaded_mainloop_stop = nullptr;
    decltype(&::pa_threaded_mainloop_lock) pa_threaded_mainloop_lock = nullptr;
    decltype(&::pa_threaded_mainloop_unlock) pa_threaded_mainloop_unlock = nullptr;
    // Needs the loop's lock held: it gives the lock up while asleep and has it again on return. It
    // can wake for an unrelated signal, so callers test their condition in a loop.
    decltype(&::pa_threaded_mainloop_wait) pa_threaded_mainloop_wait = nullptr;
    decltype(&::pa_threaded_mainloop_signal) pa_threaded_mainloop_signal = nullptr;
    decltype(&::pa_threaded_mainloop_get_api) pa_threaded_mainloop_get_api = nullptr;
    decltype(&::pa_context_new) pa_context_new = nullptr;
    decltype(&::pa_context_unref) pa_context_unref = nullptr;
    decltype(&::pa_context_connect) pa_context_connect = nullptr;
    decltype(&::pa_context_disconnect) pa_context_disconnect = nullptr;
    decltype(&::pa_context_set_state_callback) pa_context_set_state_callback = nullptr;
    decltype(&::pa_context_get_state) pa_context_get_state = nullptr;
    decltype(&::pa_context_errno) pa_context_errno = nullptr;
    decltype(&::pa_context_get_server_info) pa_context_get_server_info = nullptr;
    decltype(&::pa_context_get_source_info_by_name) pa_context_get_source_info_by_name = nullptr;
    decltype(&::pa_operation_get_state) pa_operation_get_state = nullptr;
    decltype(&::pa_operation_unref) pa_operation_unref = nullptr;
    decltype(&::pa_strerror) pa_strerror = nullptr;
    decltype(&::pa_stream_new) pa_stream_new = nullptr;
    decltype(&::pa_stream_unref) pa_stream_unref = nullptr;
    decltype(&::pa_stream_connect_record) pa_stream_connect_record = nullptr;
    decltype(&::pa_stream_disconnect) pa_stream_disconnect = nullptr;
    decltype(&::pa_stream_set_state_callback) pa_stream_set_state_callback = nullptr;
    decltype(&::pa_stream_set_read_callback) pa_stream_set_read_callback = nullptr;
    decltype(&::pa_stream_get_state) pa_stream_get_state = nullptr;
    decltype(&::pa_stream_readable_size) pa_stream_readable_size = nullptr;
    // Goes in pairs with pa_stream_drop: a fragment stays at the head of the stream until it is
    // dropped.
    decltype(&::pa_stream_peek) pa_stream_peek = nullptr;
    decltype(&::pa_stream_drop) pa_stream_drop = nullptr;
};
