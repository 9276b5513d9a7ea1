#pragma once

#include <boost/system/error_code.hpp>

#include <algorithm>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TcpSocket.h"
#include "TcpSocketSink.h"

namespace transporttest {

/// Records every event of the sockets it is subscribed to. MessageReceived takes one
/// whole line (up to and including its line feed) per call, like the line framing.
class RecordingSocketSink : public Tarvinox::TcpSocketSink {
public:
    void SocketConnected(std::shared_ptr<Tarvinox::TcpSocket> socket) override {
        events.push_back("connected");
        last = socket;
    }
    void SocketRejected(std::shared_ptr<Tarvinox::TcpSocket> socket, const boost::system::error_code& error) override {
        events.push_back("rejected");
        lastError = error;
        last = socket;
    }
    void SocketClosed(std::shared_ptr<Tarvinox::TcpSocket> socket, const boost::system::error_code& error) override {
        events.push_back("closed");
        lastError = error;
        last = socket;
    }
    int32_t MessageReceived(std::shared_ptr<Tarvinox::TcpSocket> socket, std::vector<unsigned char>& data,
                            std::size_t offset) override {
        const auto begin = data.begin() + static_cast<std::ptrdiff_t>(offset);
        offered.emplace_back(begin, data.end());
        offsets.push_back(offset);
        sizes.push_back(data.size());
        if (answer >= 0) return answer;
        const auto end = std::find(begin, data.end(), '\n');
        if (end == data.end()) return 0;
        lines.emplace_back(begin, end + 1);
        if (onLine) onLine(socket);
        return static_cast<int32_t>(end + 1 - begin);
    }

    int Count(const std::string& event) const {
        return static_cast<int>(std::count(events.begin(), events.end(), event));
    }

    std::vector<std::string> events;   ///< "connected", "rejected", "closed"
    std::vector<std::string> offered;  ///< every vector MessageReceived was given
    std::vector<std::string> lines;    ///< the lines taken
    std::vector<std::size_t> offsets;  ///< the offset of each offer
    std::vector<std::size_t> sizes;    ///< the size of the whole vector of each offer
    boost::system::error_code lastError;
    std::shared_ptr<Tarvinox::TcpSocket> last;
    int32_t answer = -1;  ///< a fixed answer of MessageReceived instead of taking lines
    std::function<void(std::shared_ptr<Tarvinox::TcpSocket>)> onLine;  ///< runs after each line taken
};

}  // namespace transporttest
