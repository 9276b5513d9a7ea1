#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "IOstrelLibrary.h"
#include "ReplyBudget.h"
#include "TarvinoxLoggable.h"
#include "TcpServer.h"
#include "TcpServerEventSink.h"
#include "TcpSocket.h"
#include "TcpSocketSink.h"
#include "UdpSocket.h"
#include "UdpSocketSink.h"

namespace Tarvinox {

/// The transport: owns the event loop, the TCP (or TLS) server, the two UDP sockets and
/// the live TCP connections, and turns their events into the packet and connection
/// signals. Created by GetOstrelLibrary, ended by Destroy. Everything runs on the thread
/// that runs GetIOService(); Close-type work is posted.
class OstrelLibraryImpl final : public IOstrelLibrary,
                                public TcpServerEventSink,
                                public TcpSocketSink,
                                public UdpSocketSink,
                                public TarvinoxLoggable {
public:
    OstrelLibraryImpl();
    OstrelLibraryImpl(const OstrelLibraryImpl&) = delete;
    OstrelLibraryImpl& operator=(const OstrelLibraryImpl&) = delete;

    Signal<Packet>& PacketSignal() override { return _packetSignal; }
    Signal<ConnectionResult>& ConnectionResultSignal() override { return _connectionSignal; }

    /// Opens the TCP server (type bit 2), then the UDP sockets (bit 1): the first on the
    /// listener's address and, unless that address is a wildcard, the second on the
    /// wildcard address of its family, same port. Returns 1; bind and TLS file errors,
    /// and an IPv6 subnet with an IPv4 address, throw.
    int Start(const EP_STRUCT& endpoint, TRANSPORT_TYPE type) override;
    /// Closes the server; hands each live connection to `onClose` (may be empty), then
    /// closes it once what was queued for it (a farewell, say) was written, within
    /// TcpSocket::kCloseDrainTimeout; closes connections still being made and the UDP sockets. The close
    /// events arrive while the loop runs. Never throws.
    void Stop(std::function<void(ConnectionHandle)> onClose) override;
    void Destroy() override;
    boost::asio::io_context& GetIOService() override { return _ioService; }
    using IOstrelLibrary::SendDataToPeer;
    void SendDataToPeer(ConnectionHandle connection, const std::vector<uint8_t>& bytes) override;
    void SendSharedToPeer(ConnectionHandle connection, const SharedBytesPtr& bytes) override;
    void SendFrame(const std::vector<uint8_t>& bytes, boost::asio::ip::address to, uint16_t port) override;
    void SendMulticastMessage(const std::vector<uint8_t>& bytes, uint16_t port) override;
    bool TakeAnswer(const boost::asio::ip::address& to, std::size_t bytes) override;
    void WeighAnswers(ConnectionHandle connection, const std::string& word) override;
    /// Numeric addresses only (IPv6 only on an IPv6 listener), and only while the
    /// connection table has room; null otherwise, with a warning. A TLS level makes a TLS
    /// connection that takes the client role.
    ConnectionHandle Connect(const char* host, uint16_t port) override;
    /// Closes a live connection or one being made, after its queued output (TcpSocket::Close);
    /// no line of it is dispatched any more. Other handles are ignored.
    void Disconnect(ConnectionHandle connection) override;
    EP_STRUCT GetEndpoint() override { return _endpoint; }
    const char* GetVersion() override { return "1.0.0.0"; }
    bool IsReliableTransport(ConnectionHandle connection) const override;
    bool IsWordAllowed(ConnectionHandle connection, const std::string& word) const override;
    ReplyRoom RoomForReply(ConnectionHandle connection) const override;

    const std::string& GetTlsCertFile() override { return _tcpServer.GetTlsCertFile(); }
    const std::string& GetTlsKeyFile() override { return _tcpServer.GetTlsKeyFile(); }
    const std::string& GetTlsDhFile() override { return _tcpServer.GetTlsDhFile(); }
    void SetTlsCertFile(const std::string& path) override { _tcpServer.SetTlsCertFile(path); }
    void SetTlsKeyFile(const std::string& path) override { _tcpServer.SetTlsKeyFile(path); }
    void SetTlsDhFile(const std::string& path) override { _tcpServer.SetTlsDhFile(path); }
    void SetTlsLevel(uint8_t level) override { _tcpServer.SetTlsLevel(level); }

    /// The handles of the two UDP sockets: the listener's own, and the wildcard one.
    ConnectionHandle UdpHandle() { return &_udpSocket; }
    ConnectionHandle UdpAnyHandle() { return &_udpAnySocket; }
    /// Connections accepted or made and not yet closed.
    std::size_t LiveSocketCount() const { return _liveSockets.size(); }
    /// The server, for its bound endpoint and TLS contexts.
    TcpServer& GetTcpServer() { return _tcpServer; }
    /// The size of the connection table, kDefaultMaxConnections unless set: accepted,
    /// outgoing and connecting connections together. With the table full, Connect refuses;
    /// a newcomer from a source (PeerSource) holding at least two accepted connections fewer
    /// than another source takes the place of that source's connection quiet longest, which
    /// is closed at once: of the sources that have one that may give way, the one holding
    /// the most. A connection may give way when it is quiet both ways (TcpSocket::IsQuiet:
    /// nothing heard and no output moving for the quiet time, or in its handshake), or when
    /// its source holds more than half the table, whatever it does. Any other newcomer is
    /// closed at once, unreported. So a connection receiving publications never gives way
    /// to a newcomer, one source holding the table never keeps another out, and a source
    /// holding one connection never loses it to a newcomer.
    void SetMaxConnections(std::size_t count);
    /// The quiet time, kQuietAfter unless set.
    void SetQuietAfter(std::chrono::steady_clock::duration after);

    /// The default size of the connection table.
    static constexpr std::size_t kDefaultMaxConnections = 1024;
    /// How long a connection must hear nothing and see none of its output move before it
    /// may give way to a newcomer (one never heard from, without output, may at once).
    static constexpr std::chrono::seconds kQuietAfter{30};

private:
    ~OstrelLibraryImpl();

    void TakeDataToPeer(ConnectionHandle connection, std::vector<uint8_t>& bytes) override;
    /// SendDataToPeer of `bytes`; a connection takes `owned` (the same bytes) instead of
    /// copying them when it is given, or holds `shared` (the same bytes) when that is given.
    void Send(ConnectionHandle connection, const std::vector<uint8_t>& bytes, std::vector<uint8_t>* owned,
              const SharedBytesPtr& shared = nullptr);

    int MessageReceived(UdpSocket* socket, const std::vector<unsigned char>& data,
                        const boost::asio::ip::udp::endpoint& sender) override;
    bool SocketAccepted(std::shared_ptr<TcpSocket> socket) override;
    void SocketConnected(std::shared_ptr<TcpSocket> socket) override;
    void SocketRejected(std::shared_ptr<TcpSocket> socket, const boost::system::error_code& error) override;
    void SocketClosed(std::shared_ptr<TcpSocket> socket, const boost::system::error_code& error) override;
    int32_t MessageReceived(std::shared_ptr<TcpSocket> socket, std::vector<unsigned char>& data,
                            std::size_t offset) override;

    /// Raises one connection event for `socket`; `error` only for a rejection.
    void RaiseConnectionResult(TcpSocket* socket, bool connected, const boost::system::error_code* error);
    /// Removes the socket from `sockets` if it is there; true when it was.
    static bool Remove(std::vector<std::shared_ptr<TcpSocket>>& sockets, const TcpSocket* socket);
    /// Connections accepted, made or being made: what counts against the table's size.
    std::size_t TableCount() const { return _liveSockets.size() + _connectingSockets.size(); }
    /// With the table full, closes the accepted connection that a newcomer from `newcomer`
    /// may take the place of (see SetMaxConnections); false when there is none.
    bool MakeRoomFor(const boost::asio::ip::address& newcomer);
    /// The live or connecting socket named by the handle, or null.
    std::shared_ptr<TcpSocket> Find(ConnectionHandle connection, bool connecting) const;
    /// What a datagram of `bytes` carries: `bytes`, or the short error in their place when
    /// they are more than kMaxDatagramReply.
    const std::vector<uint8_t>& Fitting(const std::vector<uint8_t>& bytes);

    EP_STRUCT _endpoint;
    TRANSPORT_TYPE _type;
    boost::asio::io_context _ioService;
    Signal<Packet> _packetSignal;
    Signal<ConnectionResult> _connectionSignal;
    TcpServer _tcpServer;
    UdpSocket _udpSocket;     ///< bound to the listener's address; sends every datagram
    UdpSocket _udpAnySocket;  ///< bound to the wildcard address when the listener has its own
    std::vector<std::shared_ptr<TcpSocket>> _liveSockets;        ///< accepted or connected, in arrival order
    std::vector<std::shared_ptr<TcpSocket>> _connectingSockets;  ///< outgoing, not yet connected
    /// Per UDP handle, the sender of the datagram whose packet is being raised, until it
    /// was answered.
    std::map<ConnectionHandle, boost::asio::ip::udp::endpoint> _datagramSenders;
    /// The datagram being raised is a reply (WeighAnswers).
    bool _answersRefused = false;
    /// The answers of the datagram being raised are counted (WeighAnswers).
    bool _answersCounted = false;
    ReplyBudget _replyBudget;  ///< of every answer to a datagram
    std::set<const TcpSocket*> _outgoingSockets;  ///< those of `_liveSockets` this side opened
    std::size_t _maxConnections;  ///< the size of the connection table
    std::chrono::steady_clock::duration _quietAfter = kQuietAfter;  ///< see SetQuietAfter
    bool _refusing;               ///< the last accepted connection was refused
    bool _replacing;              ///< the last accepted connection took another's place
};

}  // namespace Tarvinox
