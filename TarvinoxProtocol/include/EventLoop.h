#pragma once

#include <boost/asio/io_context.hpp>

class TarvinoxLog;

namespace Tarvinox {

/// Runs `loop` on the calling thread until it stops or runs out of work. An exception
/// thrown by a handler is written to `log` at the error level and the loop goes on.
void RunEventLoop(boost::asio::io_context& loop, TarvinoxLog* log);

}  // namespace Tarvinox
