#pragma once

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "FolderLookup.h"
#include "ICombineMessageSignalMaps.h"
#include "IOstrelLibrary.h"
#include "IRawBinarySink.h"
#include "IRawTextSink.h"
#include "ISignalObserver.h"
#include "MessageSignalMap.h"

namespace lineserver {

/// The one service of the line server, built on the folder lookup base: answers "get"
/// and "set" from the storage, announces and answers text and binary blocks, echoes
/// "echo", throws from "throw" (to show that a failing handler stops nothing), and hands
/// "@disco" replies to the dispatcher, which learns forwarding routes from them.
class LineServerService : public Tarvinox::FolderLookup,
                          public Tarvinox::ISignalObserver<Tarvinox::MessageSignalData>,
                          public Tarvinox::ISignalObserver<Tarvinox::IOstrelSignals::ConnectionResult>,
                          public Tarvinox::IRawTextSink,
                          public Tarvinox::IRawBinarySink {
public:
    LineServerService(Tarvinox::IOstrelLibrary* transport, Tarvinox::IStorage* storage);
    ~LineServerService() override;

    /// Hands the service's words to the dispatcher and makes the service its block sink;
    /// "@disco" replies go on to `routeLearner` (not owned).
    void Register(Tarvinox::ICombineMessageSignalMaps& dispatcher,
                  Tarvinox::ISignalObserver<Tarvinox::MessageSignalData>* routeLearner);

    void SignalRaised(Tarvinox::MessageSignalData& data) override;
    /// A closed connection loses its command-queue record.
    void SignalRaised(Tarvinox::IOstrelSignals::ConnectionResult& result) override;
    void RawTextReceived(void* connection, const std::string& text) override;
    void RawBinaryReceived(void* connection, const std::vector<uint8_t>& bytes) override;

private:
    void AnswerGetSet(Tarvinox::MessageSignalData& data, bool isSet);
    void AnnounceBlock(Tarvinox::MessageSignalData& data, bool binary);
    /// Sends `@<word> {"Marker":"End","Size":..,"Value":..}`.
    void AnswerBlock(void* connection, const char* word, uint64_t size, const std::string& value);

    Tarvinox::MessageSignalMap _messageMap;
    Tarvinox::Signal<Tarvinox::MessageSignalData> _signal;  ///< every word of the service
    boost::signals2::connection _signalConnection;
    boost::signals2::connection _closeConnection;
    Tarvinox::ISignalObserver<Tarvinox::MessageSignalData>* _routeLearner = nullptr;  ///< not owned
};

}  // namespace lineserver
