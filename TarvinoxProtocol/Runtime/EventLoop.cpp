/*
 * Runs the loop on the calling thread until run() returns normally; an exception leaving a handler
 * is logged and the loop resumed.
 */
#include "EventLoop.h"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/exception.hpp>

#include <exception>

#include "TarvinoxLog.h"

namespace Tarvinox {

void RunEventLoop(boost::asio::io_context& loop, TarvinoxLog* log) {
    for (;;) {
        try {
            // After a throw, run() may be called again without restart(), so handlers still queued
            // get their turn.
            loop.run();
            return;
        } catch (const boost::exception& e) {
            TarvinoxLog::WriteAtLevelWithArg(log, TarvinoxLog::kError, "Exception in the event loop",
                                             boost::diagnostic_information(e));
        } catch (const std::exception& e) {
            TarvinoxLog::WriteAtLevelWithArg(log, TarvinoxLog::kError, "Exception in the event loop",
                                             std::string(e.what()));
        }
    }
}

}  // namespace Tarvinox
