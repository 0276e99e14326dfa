// libmosquitto's functions that a connection to a broker uses, found in the library when the
// first connection is made.
#pragma once

#include "platform/CSharedLibrary.h"

#include <mosquitto.h>

#include <string>

// A table of typed pointers into libmosquitto, filled by the constructor and then called like the
// C functions they are named after. decltype does not evaluate its operand, so the declarations in
// mosquitto.h supply the signatures without making the program need the library at link time.
class CMosquittoLibrary : public CSharedLibrary {
public:
    static const char* const FILE_NAME;
    explicit CMosquittoLibrary(const std::string& fileName = FILE_NAME);

    // The leading :: reaches the C function, as the member takes the same name. A new function
    // needs two steps, a member here and a Find in the constructor; with the first alone the
    // pointer stays null and calling it crashes.
    decltype(&::mosquitto_lib_init) mosquitto_lib_init = nullptr;
    decltype(&::mosquitto_lib_cleanup) mosquitto_lib_cleanup = nullptr;
    decltype(&::mosquitto_new) mosquitto_new = nullptr;
    decltype(&::mosquitto_destroy) mosquitto_destroy = nullptr;
    decltype(&::mosquitto_strerror) mosquitto_strerror = nullptr;
    decltype(&::mosquitto_connack_string) mosquitto_connack_string = nullptr;
    decltype(&::mosquitto_threaded_set) mosquitto_threaded_set = nullptr;
    decltype(&::mosquitto_connect_callback_set) mosquitto_connect_callback_set = nullptr;
    decltype(&::mosquitto_disconnect_callback_set) mosquitto_disconnect_callback_set = nullptr;
    decltype(&::mosquitto_publish_callback_set) mosquitto_publish_callback_set = nullptr;
    decltype(&::mosquitto_message_callback_set) mosquitto_message_callback_set = nullptr;
    decltype(&::mosquitto_subscribe_callback_set) mosquitto_subscribe_callback_set = nullptr;
    decltype(&::mosquitto_log_callback_set) mosquitto_log_callback_set = nullptr;
    decltype(&::mosquitto_username_pw_set) mosquitto_username_pw_set = nullptr;
    decltype(&::mosquitto_int_option) mosquitto_int_option = nullptr;
    decltype(&::mosquitto_tls_set) mosquitto_tls_set = nullptr;
    decltype(&::mosquitto_will_set) mosquitto_will_set = nullptr;
    decltype(&::mosquitto_connect_async) mosquitto_connect_async = nullptr;
    decltype(&::mosquitto_reconnect_async) mosquitto_reconnect_async = nullptr;
    decltype(&::mosquitto_loop) mosquitto_loop = nullptr;
    decltype(&::mosquitto_disconnect) mosquitto_disconnect = nullptr;
    decltype(&::mosquitto_publish) mosquitto_publish = nullptr;
    decltype(&::mosquitto_subscribe) mosquitto_subscribe = nullptr;
};
