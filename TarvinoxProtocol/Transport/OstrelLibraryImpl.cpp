/*
 * Carries lines and datagrams between the sockets and the observers, and names each socket by a
 * handle that is its bare address. Start subscribes to the listeners and binds them; socket events
 * then arrive as calls that update the tables and raise the packet or connection signal. An
 * accepted connection goes straight into the live table, while an opened one waits in the
 * connecting table until it succeeds or fails. Answers come back through Send, which looks the
 * handle up again; a UDP handle can be answered only while its datagram is being raised.
 */
#include "OstrelLibraryImpl.h"

#include <boost/asio/ip/address.hpp>
#include <boost/exception/diagnostic_information.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>
#include <limits>
#include <utility>

#include "OpenDatagramWords.h"
#include "PeerSource.h"
#include "PrintableText.h"
#include "TlsSocket.h"

namespace Tarvinox {

namespace {

/// Runs its function when the scope ends, also by an exception.
template <typename Function>
struct ScopeExit {
    Function function;
    // Destructors are noexcept by default, so a function that throws here ends the program.
    ~ScopeExit() { function(); }
};
template <typename Function>
ScopeExit<Function> OnScopeExit(Function function) {
    // The braces build the result in place, so there is no temporary copy whose destructor would
    // run the function too early.
    return ScopeExit<Function>{function};
}

/// Runs an observer signal: an observer that throws costs its event (the line, the
/// datagram, the notice), never the reception of the socket. True when nothing threw.
template <typename Raise>
bool RaiseGuarded(TarvinoxLog* log, const char* event, Raise raise) {
    try {
        raise();
        return true;
    } catch (const boost::exception& e) {
        // This type is caught first: an exception thrown through Boost is often a std::exception
        // as well, and the diagnostic text tells more than what() does.
        TarvinoxLog::WriteAtLevelWithArg(log, TarvinoxLog::kError, event, boost::diagnostic_information(e));
    } catch (const std::exception& e) {
        TarvinoxLog::WriteAtLevelWithArg(log, TarvinoxLog::kError, event, e.what());
    } catch (...) {
        TarvinoxLog::WriteAtLevel(log, TarvinoxLog::kError, event);
    }
    return false;
}

}  // namespace

// The caller owns the object and gives it back through Destroy.
IOstrelLibrary* GetOstrelLibrary() { return new OstrelLibraryImpl(); }

OstrelLibraryImpl::OstrelLibraryImpl()
    : _type(TRANSPORT_BOTH),
      _tcpServer(_ioService),
      _udpSocket(_ioService),
      _udpAnySocket(_ioService),
      _maxConnections(kDefaultMaxConnections),
      _refusing(false),
      _replacing(false) {
    _log = &g_Log;
    // Until Start replaces it, the endpoint is the IPv4 wildcard, so Connect turns IPv6 hosts
    // down.
    _endpoint.address = boost::asio::ip::address_v4::any();
    _endpoint.subnet = boost::asio::ip::address_v4::any();
}

OstrelLibraryImpl::~OstrelLibraryImpl() = default;

// Works only for an object made with new, as GetOstrelLibrary does; nothing may touch the object
// afterwards.
void OstrelLibraryImpl::Destroy() { delete this; }

// The type is read as bits, so one call can start TCP, UDP or both. Each socket gets its observer
// before it is bound, so an event of the bound socket finds someone to report to. Both returns
// give 1, so the result tells nothing about how the binding went.
int OstrelLibraryImpl::Start(const EP_STRUCT& endpoint, TRANSPORT_TYPE type) {
    _endpoint = endpoint;
    _type = type;
    if (type & TRANSPORT_TCP) {
        _tcpServer.Subscribe(this);
        _tcpServer.BindTo(endpoint.address, endpoint.port);
    }
    if (!(type & TRANSPORT_UDP)) return 1;
    _udpSocket.Subscribe(this);
    _udpSocket.BindTo(endpoint.address, endpoint.port);
    _udpAnySocket.Subscribe(this);
    // A listener that is itself a wildcard already receives everything the second socket
    // would; that socket exists to hear broadcasts beside a listener with its own address.
    const bool ownAddress = !endpoint.address.is_unspecified();
    if (endpoint.address.is_v6()) {
        if (ownAddress) _udpAnySocket.BindTo(boost::asio::ip::address_v6::any(), endpoint.port);
    } else {
        // to_v4 throws for an IPv6 subnet, so an IPv4 endpoint must come with an IPv4 subnet.
        _udpSocket.SetSubnet(endpoint.subnet.to_v4());
        if (ownAddress) _udpAnySocket.BindTo(boost::asio::ip::address_v4::any(), endpoint.port);
    }
    return 1;
}

// The listener closes first, so that no connection joins while the live ones are told goodbye.
void OstrelLibraryImpl::Stop(std::function<void(ConnectionHandle)> onClose) {
    if (_type & TRANSPORT_TCP) _tcpServer.Close();
    // The loop runs over a copy because closing a socket leads to SocketClosed, which erases from
    // _liveSockets. The copy also keeps each socket alive until its turn is over.
    const std::vector<std::shared_ptr<TcpSocket>> live = _liveSockets;
    for (const std::shared_ptr<TcpSocket>& socket : live) {
        // A failing callback costs that connection its farewell, not its close.
        try {
            // Called before the close, while the handle can still be found and sent to. An empty
            // function would throw when called, hence the test.
            if (onClose) onClose(socket.get());
        } catch (const boost::exception& e) {
            TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kWarning, "TQ7305W Exception posted closing sockets");
            LogWithDetail(_log, TarvinoxLog::kWarning, "TQ7305W", boost::diagnostic_information(e).c_str());
        } catch (const std::exception& e) {
            TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kWarning, "TQ7306W Exception posted closing sockets");
            LogWithDetail(_log, TarvinoxLog::kWarning, "TQ7306W", e.what());
        } catch (...) {
            TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kWarning, "TQ7307W Exception posted closing sockets");
        }
        socket->Close();
    }
    for (const std::shared_ptr<TcpSocket>& socket : _connectingSockets) socket->Close();
    if (_type & TRANSPORT_UDP) {
        _udpSocket.Close();
        _udpAnySocket.Close();
    }
}

// Only the two UDP handles give false. A null or outdated handle gives true as well, so this does
// not tell whether a connection is alive; Find does.
bool OstrelLibraryImpl::IsReliableTransport(ConnectionHandle connection) const {
    return connection != &_udpSocket && connection != &_udpAnySocket;
}

bool OstrelLibraryImpl::IsWordAllowed(ConnectionHandle connection, const std::string& word) const {
    if (IsReliableTransport(connection)) return true;
    // On either UDP socket the connection words are refused. The wildcard socket takes nothing but
    // the open words besides: "getfile" is refused on both, "hello" passes on both, and a word in
    // neither list passes on the listener alone.
    return !IsConnectionWord(word) && (connection != &_udpAnySocket || IsOpenDatagramWord(word));
}

// The handle is compared and not dereferenced, so one whose socket is gone simply gives null. With
// `connecting` set, sockets still being connected are searched too.
std::shared_ptr<TcpSocket> OstrelLibraryImpl::Find(ConnectionHandle connection, bool connecting) const {
    const auto named = [connection](const std::shared_ptr<TcpSocket>& socket) { return socket.get() == connection; };
    auto live = std::find_if(_liveSockets.begin(), _liveSockets.end(), named);
    if (live != _liveSockets.end()) return *live;
    if (!connecting) return nullptr;
    auto pending = std::find_if(_connectingSockets.begin(), _connectingSockets.end(), named);
    return pending != _connectingSockets.end() ? *pending : nullptr;
}

// A socket that is not in the table gives false and changes nothing, so the closing paths may call
// this without knowing which table holds it. Erasing drops the table's share of the socket;
// callers keep a shared pointer of their own while they still use it.
bool OstrelLibraryImpl::Remove(std::vector<std::shared_ptr<TcpSocket>>& sockets, const TcpSocket* socket) {
    auto found = std::find_if(sockets.begin(), sockets.end(),
                              [socket](const std::shared_ptr<TcpSocket>& held) { return held.get() == socket; });
    if (found == sockets.end()) return false;
    sockets.erase(found);
    return true;
}

void OstrelLibraryImpl::SendDataToPeer(ConnectionHandle connection, const std::vector<uint8_t>& bytes) {
    Send(connection, bytes, nullptr);
}

void OstrelLibraryImpl::SendSharedToPeer(ConnectionHandle connection, const SharedBytesPtr& bytes) {
    // A null pointer sends nothing. The bytes go along twice: as a plain view for a datagram, and
    // as the shared buffer for a connection.
    if (bytes) Send(connection, bytes->Bytes(), nullptr, bytes);
}

void OstrelLibraryImpl::TakeDataToPeer(ConnectionHandle connection, std::vector<uint8_t>& bytes) {
    // The same vector is passed as the view and as the one to move from. It is given up only when
    // a live connection takes it; on the UDP path and on a drop it keeps its contents.
    Send(connection, bytes, &bytes);
}

void OstrelLibraryImpl::Send(ConnectionHandle connection, const std::vector<uint8_t>& bytes,
                             std::vector<uint8_t>* owned, const SharedBytesPtr& shared) {
    if (connection == &_udpSocket || connection == &_udpAnySocket) {
        // A datagram is answered to its sender, only while it is being dispatched, and
        // once: its sender may be a forged address.
        auto sender = _datagramSenders.find(connection);
        if (sender == _datagramSenders.end() || sender->second.port() == 0) {
            TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kWarning,
                                      "SendDataToPeer: no datagram to answer on this UDP handle, bytes dropped");
            return;
        }
        // Copied before the erase, which destroys the entry it is read from.
        const boost::asio::ip::udp::endpoint to = sender->second;
        // Erased before the checks below, so a refused answer uses up the one chance just as a
        // sent one does.
        _datagramSenders.erase(sender);
        if (_answersRefused) {
            TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kDetail, "SendDataToPeer: a reply is not answered, bytes dropped");
            return;
        }
        const std::vector<uint8_t>& datagram = Fitting(bytes);
        if (_replyBudget.Take(to.address(), datagram.size(), ReplyBudget::Clock::now(), _answersCounted)) {
            // Answers leave through the main UDP socket even when the wildcard socket heard the
            // question.
            _udpSocket.SendDataTo(datagram, to.address(), to.port());
        }
        return;
    }
    // Pending connections are left out, so bytes sent before SocketConnected are dropped.
    std::shared_ptr<TcpSocket> socket = IsConnection(connection) ? Find(connection, false) : nullptr;
    if (!socket) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kDetail, "SendDataToPeer: no live connection, bytes dropped");
        return;
    }
    if (shared) {
        socket->SendShared(shared);
    } else if (owned != nullptr) {
        socket->SendData(std::move(*owned));
    } else {
        socket->SendData(bytes);
    }
}

void OstrelLibraryImpl::SendFrame(const std::vector<uint8_t>& bytes, boost::asio::ip::address to, uint16_t port) {
    // Neither the sender table nor the reply budget is consulted on this path; TakeAnswer is the
    // separate check for the budget.
    _udpSocket.SendDataTo(Fitting(bytes), to, port);
}

// Gives back either the caller's own vector or a static one, so the reference must not outlive
// `bytes`. A size equal to the limit still fits.
const std::vector<uint8_t>& OstrelLibraryImpl::Fitting(const std::vector<uint8_t>& bytes) {
    if (bytes.size() <= kMaxDatagramReply) return bytes;
    TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning,
                                     "UDP: answer over one datagram's size, the short error sent instead",
                                     static_cast<uint32_t>(bytes.size()));
    // The raw strings keep their backslashes, so the JSON text carries its message in escaped
    // quotes. The leading "@" is the mark by which WeighAnswers knows a reply, so a peer that runs
    // the same check does not answer this one.
    static const std::string error =
        std::string(R"(@Error {"ErrorMessage":"\")") + kNeedsConnection + R"(\""})" + "\n";
    static const std::vector<uint8_t> datagram(error.begin(), error.end());
    return datagram;
}

bool OstrelLibraryImpl::TakeAnswer(const boost::asio::ip::address& to, std::size_t bytes) {
    // The refusal is tested first, so an answer that may not go spends none of the budget. Every
    // answer asked for here counts against the number of answers, whatever the word was.
    return !_answersRefused && _replyBudget.Take(to, bytes, ReplyBudget::Clock::now(), true);
}

void OstrelLibraryImpl::WeighAnswers(ConnectionHandle connection, const std::string& word) {
    // Without a datagram waiting for its answer on this handle there is nothing to weigh. This
    // also leaves TCP connections alone and keeps their words from changing the flags.
    if (_datagramSenders.count(connection) == 0) return;
    // Both flags hold until the datagram is done. "hello" may be answered and is counted; "@hello"
    // is counted as well, since the word list ignores the "@", but as a reply it gets no answer.
    _answersRefused = !word.empty() && word[0] == '@';
    _answersCounted = IsOpenDatagramWord(word);
}

IOstrelLibrary::ReplyRoom OstrelLibraryImpl::RoomForReply(ConnectionHandle connection) const {
    if (!IsReliableTransport(connection)) return {kMaxDatagramReply, kNeedsConnection};
    const std::shared_ptr<TcpSocket> socket = IsConnection(connection) ? Find(connection, false) : nullptr;
    // A connection that is gone has no room at all.
    if (!socket) return {0, kReplyTooLarge};
    bool byBudget = false;
    const std::size_t room = socket->OutputRoom(byBudget);
    if (byBudget) return {room, DeviceBudget::kNoRoom};
    // Output still waiting means that room may come back once it drains; with nothing waiting, the
    // reply is too large in itself.
    return {room, socket->OutputWaiting() != 0 ? kOutputFull : kReplyTooLarge};
}

void OstrelLibraryImpl::SendMulticastMessage(const std::vector<uint8_t>& bytes, uint16_t port) {
    _udpSocket.SendMulticastMessage(bytes, port);
}

// Returns as soon as the attempt has begun; the outcome comes later through SocketConnected or
// SocketRejected. Null means that no attempt is under way and no event will follow.
ConnectionHandle OstrelLibraryImpl::Connect(const char* host, uint16_t port) {
    if (host == nullptr) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kWarning, "can't connect: no host given.");
        return nullptr;
    }
    boost::system::error_code parseError;
    // Parses numeric addresses only; a host name fails here and is not looked up, so the call does
    // not wait for a resolver.
    const boost::asio::ip::address address = boost::asio::ip::make_address(host, parseError);
    if (parseError) {
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "can't connect to host, not a numeric address",
                                         PrintableText(host));
        return nullptr;
    }
    if (address.is_v6() && !_endpoint.address.is_v6()) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kWarning, "can't connect to IPv6 host.");
        return nullptr;
    }
    if (TableCount() >= _maxConnections) {
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "can't connect: the connection table is full",
                                         static_cast<uint32_t>(_maxConnections));
        return nullptr;
    }
    std::shared_ptr<TcpSocket> socket;
    try {
        // Outgoing connections follow the server's TLS setting: any level but zero makes them TLS
        // clients.
        if (_tcpServer.GetTlsLevel() != 0) {
            socket = std::make_shared<TlsSocket>(_ioService, _tcpServer.GetTlsContext().Client(),
                                                 boost::asio::ssl::stream_base::client);
        } else {
            socket = std::make_shared<TcpSocket>(_ioService);
        }
        socket->Subscribe(this);
        socket->Connect(address, port);
    } catch (const boost::system::system_error& e) {
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "can't connect to host", e.what());
        return nullptr;
    }
    // Stored only after Connect returned without throwing, so a failed start leaves no entry. The
    // table holds the shared pointer; the returned handle owns nothing.
    _connectingSockets.push_back(socket);
    return socket.get();
}

void OstrelLibraryImpl::Disconnect(ConnectionHandle connection) {
    // Pending connections are searched too, so an attempt can be given up before it succeeds.
    std::shared_ptr<TcpSocket> socket = IsConnection(connection) ? Find(connection, true) : nullptr;
    if (!socket) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kDetail, "Disconnect: no such connection");
        return;
    }
    socket->Close();
}

int OstrelLibraryImpl::MessageReceived(UdpSocket* socket, const std::vector<unsigned char>& data,
                                       const boost::asio::ip::udp::endpoint& sender) {
    Packet packet;
    packet.connection = socket;
    packet.isReliable = false;
    packet.data = data;
    packet.sender = sender;
    // What a sender sends is what its answers may bring back a few times over.
    _replyBudget.Received(sender.address(), data.size(), ReplyBudget::Clock::now());
    // Replies sent on this handle while the packet is raised go to its sender.
    _datagramSenders[socket] = sender;
    // Runs also when an observer fails. A sender left behind would get answers after its datagram
    // is done, and flags left behind would be applied to the next datagram.
    const auto forget = OnScopeExit([this, socket]() {
        _datagramSenders.erase(socket);
        _answersRefused = false;
        _answersCounted = false;
    });
    RaiseGuarded(_log, "Packet observer failed, datagram dropped", [&]() { _packetSignal.Raise(packet); });
    return packet.result;
}

int32_t OstrelLibraryImpl::MessageReceived(std::shared_ptr<TcpSocket> socket, std::vector<unsigned char>& data,
                                           std::size_t offset) {
    Packet packet;
    packet.connection = socket.get();
    packet.isReliable = true;
    // The socket offers its pending bytes once per consumed line: they travel in the
    // packet and come back, instead of being copied for every line.
    packet.data.swap(data);
    // Reading starts here: the bytes before the offset were consumed by earlier lines.
    packet.offset = offset;
    // Declared after the packet, so it runs before the packet is destroyed and the socket gets its
    // bytes back on each way out.
    const auto giveBack = OnScopeExit([&packet, &data]() { data.swap(packet.data); });
    if (RaiseGuarded(_log, "Packet observer failed, line dropped", [&]() { _packetSignal.Raise(packet); })) {
        return packet.result;
    }
    // The line that failed is dropped up to its line feed; the next one is read as usual.
    const auto begin = packet.data.begin() + static_cast<std::ptrdiff_t>(std::min(offset, packet.data.size()));
    // With "ab\ncd\n" and offset 3 the failed line is "cd\n", and 3 is returned, counted from the
    // offset and not from the start. Without a line feed all the remaining bytes are dropped.
    const auto lineFeed = std::find(begin, packet.data.end(), '\n');
    const auto end = lineFeed == packet.data.end() ? lineFeed : lineFeed + 1;
    // The distance is clamped before the cast, since a larger one would not fit the return type.
    return static_cast<int32_t>(std::min<std::ptrdiff_t>(end - begin, std::numeric_limits<int32_t>::max()));
}

void OstrelLibraryImpl::RaiseConnectionResult(TcpSocket* socket, bool connected,
                                              const boost::system::error_code* error) {
    ConnectionResult result;
    result.connection = socket;
    const boost::asio::ip::tcp::endpoint& remote = socket->RemoteEndpoint();
    result.remoteInfo.SetIPAddress(remote.address());
    result.remoteInfo.SetPortNo(remote.port());
    // This points to the caller's error, or is null when there is none, so observers must not keep
    // it beyond the call.
    result.error.errorCode = error;
    result.isConnected = connected;
    result.isClient = false;
    result.eventTime = std::time(nullptr);
    result.lastMessageId = 0.0;
    RaiseGuarded(_log, "Connection observer failed", [&]() { _connectionSignal.Raise(result); });
}

// Takes effect at the next accept or connect; connections above a lowered limit are not closed
// here.
void OstrelLibraryImpl::SetMaxConnections(std::size_t count) { _maxConnections = count; }

void OstrelLibraryImpl::SetQuietAfter(std::chrono::steady_clock::duration after) { _quietAfter = after; }

// Returns whether the socket was taken in. When the table is full, a connection of another source
// may be aborted to make room; otherwise the newcomer is refused.
bool OstrelLibraryImpl::SocketAccepted(std::shared_ptr<TcpSocket> socket) {
    const bool full = TableCount() >= _maxConnections;
    if (full && !MakeRoomFor(socket->RemoteEndpoint().address())) {
        // Logged once while the table stays full, not once per refused client.
        if (!_refusing) {
            TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning,
                                             "Connection limit reached, new connections are refused",
                                             static_cast<uint32_t>(_maxConnections));
        }
        _refusing = true;
        return false;
    }
    // Once the table has room again both flags are cleared, so the next time it fills up is logged
    // anew.
    if (!full) _refusing = _replacing = false;
    socket->Subscribe(this);
    _liveSockets.push_back(socket);
    // Raised after the socket is in the table, so an observer can already send to the new handle.
    RaiseConnectionResult(socket.get(), true, nullptr);
    return true;
}

// Aborts one accepted connection of the source that holds the most, if that source holds clearly
// more than the newcomer's. False means that nothing could give way and nothing was changed.
bool OstrelLibraryImpl::MakeRoomFor(const boost::asio::ip::address& newcomer) {
    const auto now = std::chrono::steady_clock::now();
    // Per source, its accepted connections not yet ending, and of those that may give way
    // the one quiet longest.
    struct Source {
        std::size_t count = 0;
        TcpSocket* quietest = nullptr;
    };
    std::map<boost::asio::ip::address, Source> sources;
    // Connections opened from this side are left out: they neither count for a source nor give
    // way.
    const auto counted = [this](const std::shared_ptr<TcpSocket>& socket) {
        return !socket->IsClosing() && _outgoingSockets.count(socket.get()) == 0;
    };
    // Counting takes a pass of its own, because the half-table test in the second pass needs each
    // source's final count.
    for (const std::shared_ptr<TcpSocket>& socket : _liveSockets) {
        if (counted(socket)) ++sources[PeerSource(socket->RemoteEndpoint().address())].count;
    }
    for (const std::shared_ptr<TcpSocket>& socket : _liveSockets) {
        if (!counted(socket)) continue;
        Source& source = sources[PeerSource(socket->RemoteEndpoint().address())];
        // A connection that hears its peer or whose output moves (one receiving
        // publications) gives way only when its source holds more than half the table.
        if (!socket->IsQuiet(now, _quietAfter) && source.count <= _maxConnections / 2) continue;
        if (source.quietest == nullptr || socket->LastActive() < source.quietest->LastActive()) {
            source.quietest = socket.get();
        }
    }
    const auto own = sources.find(PeerSource(newcomer));
    // A source without connections counts as 0, so another one must hold at least 2 to lose one to
    // it. With 1 held it takes 3, which leaves both at 2.
    const std::size_t held = own == sources.end() ? 0 : own->second.count;
    const Source* most = nullptr;
    for (const auto& entry : sources) {
        const Source& source = entry.second;
        // Two fewer, not one: with one fewer the two sources would only trade the place
        // back and forth, and a source holding one connection could lose it.
        if (source.quietest == nullptr || source.count < held + 2) continue;
        // The largest count wins; between equal counts, the connection that has been idle longest
        // goes.
        if (most == nullptr || source.count > most->count ||
            (source.count == most->count && source.quietest->LastActive() < most->quietest->LastActive())) {
            most = &source;
        }
    }
    if (most == nullptr) return false;
    if (!_replacing) {
        TarvinoxLog::WriteAtLevelWithArg(
            _log, TarvinoxLog::kWarning,
            "Connection table full: newcomers take the place of the source holding the most connections",
            most->quietest->RemoteEndpoint().address().to_string());
    }
    _replacing = true;
    most->quietest->Abort();
    return true;
}

void OstrelLibraryImpl::SocketConnected(std::shared_ptr<TcpSocket> socket) {
    Remove(_connectingSockets, socket.get());
    _liveSockets.push_back(socket);
    // The mark keeps MakeRoomFor from aborting this connection; it is taken off when the socket is
    // closed or rejected.
    _outgoingSockets.insert(socket.get());
    RaiseConnectionResult(socket.get(), true, nullptr);
}

void OstrelLibraryImpl::SocketRejected(std::shared_ptr<TcpSocket> socket, const boost::system::error_code& error) {
    Remove(_connectingSockets, socket.get());
    // Observers still see the handle as known while they handle the event; a rejected
    // socket (a failed TLS handshake, say) is then closed and forgotten.
    const auto forget = OnScopeExit([this, &socket]() {
        // A socket that fails while connecting was never live; Remove then finds nothing.
        Remove(_liveSockets, socket.get());
        _outgoingSockets.erase(socket.get());
        socket->Close();
    });
    RaiseConnectionResult(socket.get(), false, &error);
}

void OstrelLibraryImpl::SocketClosed(std::shared_ptr<TcpSocket> socket, const boost::system::error_code&) {
    // The entry outlasts the event, so observers can still find the handle while they handle it.
    // The shared pointer passed in keeps the socket alive until the erasing is done.
    const auto forget = OnScopeExit([this, &socket]() {
        Remove(_liveSockets, socket.get());
        _outgoingSockets.erase(socket.get());
    });
    // No error is passed on: observers see a close as not connected with a null error, whereas a
    // rejection carries one.
    RaiseConnectionResult(socket.get(), false, nullptr);
}

}  // namespace Tarvinox
