/*
 * Parses a logrow line on the calling thread and publishes the row from the IO thread.
 */
#include "LogRowConsole.h"

#include <ctime>
#include <ostream>
#include <sstream>
#include <vector>

#include "ISubscriptionService.h"
#include "ITarvinoxDriver.h"

namespace testdevice {

namespace {

/// The event number of the rows the console publishes.
constexpr uint64_t kConsoleEvent = 1;

}  // namespace

LogRowConsole::LogRowConsole(Tarvinox::ITarvinoxDriver& driver, std::ostream& out) : _driver(driver), _out(out) {}

bool LogRowConsole::Handle(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    uint64_t seqno = 0;
    uint64_t priority = 0;
    // A missing or non-numeric field also returns false, so a malformed line gets no usage text of
    // its own.
    if (!(in >> word) || word != "logrow" || !(in >> seqno >> priority)) return false;
    std::vector<std::string> params;
    // Each word becomes its own parameter: "logrow 7 3 door open" gives seqno 7, priority 3 and
    // the parameters "door" and "open".
    for (std::string text; in >> text;) params.push_back(text);
    _driver.Post([this, seqno, priority, params]() {
        Tarvinox::ISubscriptionService* service = _driver.GetSubscriptionService();
        if (service != nullptr) {
            // The time is taken when the posted work runs, not when the line is read.
            service->SendLogRow(seqno, kConsoleEvent, static_cast<long>(std::time(nullptr)), priority, params);
        }
        _out << "log row " << seqno << std::endl;
    });
    return true;
}

}  // namespace testdevice
