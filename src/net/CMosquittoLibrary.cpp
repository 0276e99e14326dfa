/*
 * Binds libmosquitto at run time: the constructor hands the file name to CSharedLibrary and then
 * has Find look up the functions one by one by name. After that the object is just a table of
 * pointers to call through. Its creator has to ask Usable() before the first call, as CMqttClient
 * does, and can take the reason for a failure from Problem().
 */
#include "net/CMosquittoLibrary.h"

const char* const CMosquittoLibrary::FILE_NAME = RINGTRACE_MOSQUITTO_SONAME;

CMosquittoLibrary::CMosquittoLibrary(const std::string& fileName) : CSharedLibrary(fileName) {
    // The compiler cannot check the string against the pointer beside it: a name paired with the
    // wrong member would be called with the wrong signature.
    Find(mosquitto_lib_init, "mosquitto_lib_init");
    Find(mosquitto_lib_cleanup, "mosquitto_lib_cleanup");
    Find(mosquitto_new, "mosquitto_new");
    Find(mosquitto_destroy, "mosquitto_destroy");
    Find(mosquitto_strerror, "mosquitto_strerror");
    Find(mosquitto_connack_string, "mosquitto_connack_string");
    Find(mosquitto_threaded_set, "mosquitto_threaded_set");
    Find(mosquitto_connect_callback_set, "mosquitto_connect_callback_set");
    Find(mosquitto_disconnect_callback_set, "mosquitto_disconnect_callback_set");
    Find(mosquitto_publish_callback_set, "mosquitto_publish_callback_set");
    Find(mosquitto_message_callback_set, "mosquitto_message_callback_set");
    Find(mosquitto_subscribe_callback_set, "mosquitto_subscribe_callback_set");
    Find(mosquitto_log_callback_set, "mosquitto_log_callback_set");
    Find(mosquitto_username_pw_set, "mosquitto_username_pw_set");
    Find(mosquitto_int_option, "mosquitto_int_option");
    Find(mosquitto_tls_set, "mosquitto_tls_set");
    Find(mosquitto_will_set, "mosquitto_will_set");
    Find(mosquitto_connect_async, "mosquitto_connect_async");
    Find(mosquitto_reconnect_async, "mosquitto_reconnect_async");
    Find(mosquitto_loop, "mosquitto_loop");
    Find(mosquitto_disconnect, "mosquitto_disconnect");
    Find(mosquitto_publish, "mosquitto_publish");
    Find(mosquitto_subscribe, "mosquitto_subscribe");
}
