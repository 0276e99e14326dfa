/*
 * Fills the class's function pointers from the libpulse file named, by looking up each function
 * under its exported name.
 */
#include "audio/CPulseLibrary.h"

// The build supplies the name through this macro; it is the file loaded when the constructor is
// given none.
const char* const CPulseLibrary::FILE_NAME = RINGTRACE_PULSE_SONAME;

// The base class gets the file name first, then the members take their null defaults, and only
// then does this body fill them in.
CPulseLibrary::CPulseLibrary(const std::string& fileName) : CSharedLibrary(fileName) {
    // The text must be the exact exported name. The compiler checks the member's type but not this
    // string, so a slip shows only at run time.
    Find(pa_threaded_mainloop_new, "pa_threaded_mainloop_new");
    Find(pa_threaded_mainloop_free, "pa_threaded_mainloop_free");
    Find(pa_threaded_mainloop_start, "pa_threaded_mainloop_start");
    Find(pa_threaded_mainloop_stop, "pa_threaded_mainloop_stop");
    Find(pa_threaded_mainloop_lock, "pa_threaded_mainloop_lock");
    Find(pa_threaded_mainloop_unlock, "pa_threaded_mainloop_unlock");
    Find(pa_threaded_mainloop_wait, "pa_threaded_mainloop_wait");
    Find(pa_threaded_mainloop_signal, "pa_threaded_mainloop_signal");
    Find(pa_threaded_mainloop_get_api, "pa_threaded_mainloop_get_api");
    Find(pa_context_new, "pa_context_new");
    Find(pa_context_unref, "pa_context_unref");
    Find(pa_context_connect, "pa_context_connect");
    Find(pa_context_disconnect, "pa_context_disconnect");
    Find(pa_context_set_state_callback, "pa_context_set_state_callback");
    Find(pa_context_get_state, "pa_context_get_state");
    Find(pa_context_errno, "pa_context_errno");
    // This and the next three serve the look-up in PulseSourceExists; the stream functions further
    // down serve CPulseCapture.
    Find(pa_context_get_server_info, "pa_context_get_server_info");
    Find(pa_context_get_source_info_by_name, "pa_context_get_source_info_by_name");
    Find(pa_operation_get_state, "pa_operation_get_state");
    Find(pa_operation_unref, "pa_operation_unref");
    Find(pa_strerror, "pa_strerror");
    Find(pa_stream_new, "pa_stream_new");
    Find(pa_stream_unref, "pa_stream_unref");
    Find(pa_stream_connect_record, "pa_stream_connect_record");
    Find(pa_stream_disconnect, "pa_stream_disconnect");
    Find(pa_stream_set_state_callback, "pa_stream_set_state_callback");
    Find(pa_stream_set_read_callback, "pa_stream_set_read_callback");
    Find(pa_stream_get_state, "pa_stream_get_state");
    Find(pa_stream_readable_size, "pa_stream_readable_size");
    Find(pa_stream_peek, "pa_stream_peek");
    Find(pa_stream_drop, "pa_stream_drop");
}
