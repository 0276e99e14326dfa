// The desktop program's MQTT publisher, made from the "Mqtt" section of the settings store:
// null when no Url is set or the settings do not make one (told in the log). Its reports (lost,
// back, refused) go to the log category ringtrace.mqtt.
#pragma once

#include "net/CMqttPublisher.h"
#include "platform/CProfile.h"

#include <memory>

std::unique_ptr<CMqttPublisher> MakeProfilePublisher(const CProfile& profile);
