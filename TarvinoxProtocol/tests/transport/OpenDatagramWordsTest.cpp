// The command words that the wildcard UDP socket may carry, those no datagram socket
// serves, and the small records of the transport's interface.
#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <boost/exception/enable_error_info.hpp>

#include <stdexcept>

#include "OpenDatagramWords.h"
#include "SocketError.h"

namespace {

using namespace Tarvinox;

TEST(OpenDatagramWords, DiscoveryAndSetupWordsPassInAnyCaseAsCommandsAndReplies) {
    for (const char* word : {"disco", "goodbye", "hello", "bye", "senddisco", "probe", "locate", "identify",
                             "getconfig", "getdevicestate", "mute", "setlocate", "getpresetinfo", "setip"}) {
        const std::string lower(word);
        std::string upper(lower);
        // toupper is undefined for negative values other than EOF, hence the cast through unsigned
        // char where plain char is signed.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(IsOpenDatagramWord(lower)) << lower;
        EXPECT_TRUE(IsOpenDatagramWord(upper)) << upper;
        // One leading @ marks the reply to a command; a second one makes the word unknown, as
        // @@disco below shows.
        EXPECT_TRUE(IsOpenDatagramWord("@" + lower)) << lower;
    }
}

TEST(OpenDatagramWords, EverythingElseIsRefused) {
    for (const char* word : {"get", "set", "setconfig", "reboot", "putfile", "", "@", "@@disco", "disco ",
                             "discoX", "sublog", "Batch", "unrecognized", "dis\0co"}) {
        EXPECT_FALSE(IsOpenDatagramWord(word)) << word;
    }
    // The explicit length of 6 keeps the trailing NUL, which a conversion from a plain literal
    // would lose. The match covers the full length, so disco followed by a NUL is refused.
    EXPECT_FALSE(IsOpenDatagramWord(std::string("disco\0", 6)));
}

// This set is separate from the open one: sublog is refused there and accepted here, disco the
// other way round, and get belongs to neither.
TEST(ConnectionWords, TransferSubscriptionAndAliasWordsInAnyCaseAsCommandsAndReplies) {
    for (const char* word : {"putfile", "getfile", "block", "cancelputfile", "ParameterSync", "subscribe",
                             "unsubscribe", "subscribepoll", "unsubscribepoll", "poll", "subscribeevent",
                             "unsubscribeevent", "sublog", "unsublog", "AddAlias", "RemoveAlias"}) {
        const std::string given(word);
        std::string upper(given);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(IsConnectionWord(given)) << given;
        EXPECT_TRUE(IsConnectionWord(upper)) << upper;
        EXPECT_TRUE(IsConnectionWord("@" + given)) << given;
    }
    // One-line answers that keep nothing for their sender stay open to datagrams.
    for (const char* word : {"deletefile", "listfiles", "get", "set", "disco", "log", "publish", "list", "Call",
                             "exec", "", "@", "@@block", "blocks", "TextBlock", "subscribes", "logsub"}) {
        // Blocks, TextBlock and subscribes contain a listed word but are refused, so the whole
        // word has to match, not its start or end.
        EXPECT_FALSE(IsConnectionWord(word)) << word;
    }
}

TEST(SocketError, RendersEachErrorObjectOnItsOwnLine) {
    SocketError none;
    EXPECT_FALSE(none.IsError());
    EXPECT_EQ(none.ToString(), "");

    // SocketError is given pointers, so the error has to be a named object that outlives its use
    // there.
    const boost::system::error_code refused = boost::asio::error::connection_refused;
    SocketError code;
    code.errorCode = &refused;
    EXPECT_TRUE(code.IsError());
    EXPECT_EQ(code.ToString(), refused.message() + "\n");

    const std::runtime_error failure("broken pipe dream");
    // enable_error_info returns a type derived from both runtime_error and boost::exception, so
    // one object can stand for the Boost side.
    const auto boosted = boost::enable_error_info(std::runtime_error("boost side"));
    SocketError all;
    all.errorCode = &refused;
    all.stdException = &failure;
    all.boostException = &boosted;
    const std::string text = all.ToString();
    // rfind from position 0 matches only at the start, which pins the order: error code first,
    // then the standard exception. The Boost text is merely searched for, so its exact layout
    // stays open.
    EXPECT_EQ(text.rfind(refused.message() + "\nbroken pipe dream\n", 0), 0u) << text;
    EXPECT_NE(text.find("boost side"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
}

}  // namespace
