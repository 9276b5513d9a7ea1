#pragma once

#include <json/value.h>

class IConfigSink;

/// Handler of one (virtual) property of a sink. The sink base calls it with exactly three
/// arguments: for a change the working copy of the domain's stored data, the member's value
/// in the change and the sink; for a query the stored data, the output value and the sink.
/// It returns 0 on success; a query handler returns a SinkStatus. The variadic tail is for
/// sinks with a dispatch of their own.
typedef int (*PropertyHandler)(Json::Value& first, Json::Value& second, IConfigSink* sink,
                               ...);
