#pragma once

// The time-service sink's logger and the tag its messages start with.

/// Name of the logger of every source unit of the sink.
constexpr const char* NTP_SINK_LOGGER = "NTPConfigSinkLogger";
/// First argument of every message whose format begins with "%s ".
constexpr const char* NTP_SINK_TAG = "<NTP SINK>";
