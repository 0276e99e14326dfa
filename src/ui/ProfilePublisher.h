// The desktop program's MQTT clients, made from the "Mqtt" section of the settings store when
// capture starts: the publisher (null when no Url is set or the settings do not make one) and
// the feed of a port that maps to a broker (null when it cannot be made). What goes wrong is
// told in the log category ringtrace.mqtt, as are the clients' reports (lost, back, refused).
#pragma once

#include "calls/CCallRecArray.h"
#include "net/CBrokerCall.h"
#include "net/CMqttPublisher.h"
#include "net/CMqttSubscriber.h"
#include "platform/CProfile.h"

#include <memory>
#include <string>

// Publishes the calls of the line portName.
std::unique_ptr<CMqttPublisher> MakeProfilePublisher(const CProfile& profile,
                                                     const std::string& portName);

// The feed that feedUrl (mqtt://host[:port]/PREFIX) names, with the store's PasswordFile and
// CaFile; consumer tells this window's session from any other's.
std::unique_ptr<CMqttSubscriber> MakeProfileFeed(const CProfile& profile,
                                                 const std::string& feedUrl,
                                                 const std::string& consumer, CBrokerCallSink& sink,
                                                 const CCallRecArray& recs);
