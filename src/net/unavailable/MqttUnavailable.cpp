// MQTT in a build without libmosquitto: a publisher cannot be made, and the command that asked
// for one ends with this reason (listen --mqtt).
#include "net/CMqttPublisher.h"

#include <stdexcept>

CMqttPublisher::CMqttPublisher(CMqttPublisherSettings settings, Reporter reporter)
    : m_settings(std::move(settings)), m_reporter(std::move(reporter)) {
    throw std::runtime_error("not available in this build (built without libmosquitto)");
}

CMqttPublisher::~CMqttPublisher() = default;

void CMqttPublisher::OnCallStored(const CCallRec&, std::size_t, const CFrameSlot&) {}
