#pragma once

#include <iosfwd>
#include <string>

namespace Tarvinox {
class ITarvinoxDriver;
}

namespace testdevice {

/// The console line that publishes a device log row, carried out on the IO thread:
///   logrow SEQNO PRIORITY [TEXT...]   the row (event 1, the current time) goes to every
///                                     log subscriber that takes PRIORITY
/// It writes "log row SEQNO" once the row is handed to the library.
class LogRowConsole {
public:
    /// Nothing is owned; both must outlive the console.
    LogRowConsole(Tarvinox::ITarvinoxDriver& driver, std::ostream& out);

    /// True when the line was this one, well formed.
    bool Handle(const std::string& line);

private:
    Tarvinox::ITarvinoxDriver& _driver;
    std::ostream& _out;
};

}  // namespace testdevice
