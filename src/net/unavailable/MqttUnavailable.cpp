// MQTT in a build without libmosquitto: no connection can be made, so neither a publisher nor a
// broker feed starts, and the command that asked for one ends with this reason.
#include "net/CMqttClient.h"

#include <stdexcept>

CMqttClient::CMqttClient(CMqttConnectionSettings settings, Reporter reporter)
    : m_settings(std::move(settings)), m_reporter(std::move(reporter)) {
    throw std::runtime_error("not available in this build (built without libmosquitto)");
}

// Never reached: the constructor above refuses every connection.
CMqttClient::~CMqttClient() = default;
void CMqttClient::SetWill(const std::string&, const std::string&) {}
void CMqttClient::Start() {}
void CMqttClient::Stop() {}
int CMqttClient::Publish(const std::string&, const std::string&, bool) {
    return -1;
}
int CMqttClient::Subscribe(const std::string&) {
    return -1;
}
void CMqttClient::Report(const std::string& line) const {
    if (m_reporter) {
        m_reporter(line);
    }
}
bool CMqttClient::Unreachable() {
    return true;
}
