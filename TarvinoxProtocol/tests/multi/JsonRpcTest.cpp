/*
 * Turns JSON-RPC texts into protocol lines and reply lines back into JSON-RPC, and checks both
 * directions together with the id that ties a reply to its request. A text goes through a
 * Conversion, whose converter hands lines to a sink and answers to a recording transport, while
 * the receiver named info holds the id of the latest converted object. The reverse direction takes
 * a reply line and that same info, so the state left by one conversion decides the id of the next
 * reply. Classification of member names and the request and response views are also tested
 * directly, without a converter.
 */
#include <gtest/gtest.h>

#include <json/value.h>

#include <string>
#include <vector>

#include "JSONRPCRequest.h"
#include "JSONRPCResponse.h"
#include "JSONToTarvinoxConverter.h"
#include "JsonText.h"
#include "MultiTestSupport.h"
#include "RecordingTransport.h"
#include "TarvinoxToJSONConverter.h"
#include "TextBlockReceiver.h"

namespace {

using Tarvinox::JSONToTarvinoxConverter;
using Tarvinox::TarvinoxToJSONConverter;

// An arbitrary non-null address used as an identity: the tests compare it with what comes out and
// do not dereference it.
void* const kConnection = reinterpret_cast<void*>(0x1234);

Json::Value Parse(const std::string& text) {
    Json::Value value;
    std::string error;
    // A failed expectation does not stop the test, so a caller goes on with whatever value holds;
    // the streamed text and error tell which input was at fault.
    EXPECT_TRUE(Tarvinox::JsonText::ParseDocument(text, value, error)) << text << ": " << error;
    return value;
}

/// A text converted as the dispatcher converts a block: the lines delivered, each with
/// the id stored when it arrived, and what was sent back.
struct Conversion {
    // Passing an earlierId plants an id before the run. A test can then tell an id that was
    // cleared, which reads as "", from one that was left alone, which still reads as the planted
    // text.
    explicit Conversion(bool reliable = true, const char* earlierId = nullptr)
        : info(kConnection, 0), sink(&info), converter(&sink, &transport, reliable) {
        if (earlierId != nullptr) info.SetJSONID(Json::Value(earlierId));
    }

    // Returns the text of the lines the sink holds after the conversion, not just those of this
    // call, so each text under test gets a Conversion of its own. Connection, reliability and id
    // of a line are read from sink.lines afterwards.
    std::vector<std::string> Run(const std::string& text) {
        converter.ParseAndConvertJSONRPC(kConnection, text, &info);
        std::vector<std::string> lines;
        for (const auto& line : sink.lines) lines.push_back(line.text);
        return lines;
    }

    // Members are initialized in declaration order whatever the initializer list says. The sink
    // takes the address of info, and the converter those of sink and transport, so this order
    // builds each one after what it points to and destroys it before.
    Tarvinox::TextBlockReceiver info;
    multitest::LineSink sink;
    protocoltest::RecordingTransport transport;
    JSONToTarvinoxConverter converter;
};

TEST(JsonRpc, ConvertsARequest) {
    // Uses false, the opposite of the default, so that the reliable flag seen on the delivered
    // line must have come from the converter's argument.
    Conversion conversion(false);
    EXPECT_EQ(conversion.Run(R"({"jsonrpc":"2.0","method":"getdevicestate","params":[],"id":7})"),
              (std::vector<std::string>{"getdevicestate"}));
    ASSERT_EQ(conversion.sink.lines.size(), 1u);
    EXPECT_EQ(conversion.sink.lines[0].connection, kConnection);
    EXPECT_FALSE(conversion.sink.lines[0].reliable);
    // The number 7 is held as the text "7", both at the moment the line arrives and after the run.
    EXPECT_EQ(conversion.sink.lines[0].id, "7");
    EXPECT_EQ(conversion.info.GetJSONID(), "7");
    EXPECT_TRUE(conversion.transport.sent.empty());
}

TEST(JsonRpc, ConvertsABatchInOrderWithEachId) {
    Conversion conversion;
    // The parameter follows the method after a space, so "setlocate" with ["600000"] becomes
    // "setlocate 600000".
    EXPECT_EQ(conversion.Run(R"([{"jsonrpc":"2.0","method":"setlocate","params":["600000"],"id":"a"},)"
                             R"({"jsonrpc":"2.0","method":"getdevicestate"}])"),
              (std::vector<std::string>{"setlocate 600000", "getdevicestate"}));
    ASSERT_EQ(conversion.sink.lines.size(), 2u);
    EXPECT_TRUE(conversion.sink.lines[0].reliable);
    EXPECT_EQ(conversion.sink.lines[0].id, "a");
    // The second request has no id and its line sees an empty one: the id is replaced object by
    // object, before the line is delivered, and does not carry over from "a".
    EXPECT_EQ(conversion.sink.lines[1].id, "");
}

TEST(JsonRpc, ConvertsRequestsResultsAndErrorsToLines) {
    // In an error the message comes before the code, and an empty or absent part adds nothing.
    // Members of an object come in name order, so {"b":"2","a":"1"} gives "m 1 2". A null
    // parameter is empty text but keeps its separator, hence the trailing space after "true". The
    // first element of a result follows the "@" directly, so "@x" becomes "@@x". Objects without
    // "jsonrpc" are searched for ones inside them, and the value of "jsonrpc" is not checked, as
    // "1.0" shows.
    const struct {
        const char* json;
        std::vector<std::string> lines;
        // The id stored after the run. Strings and numbers are kept as text, while a missing,
        // boolean, array or object id leaves it empty. An empty or scalar result yields no line
        // and still stores its id.
        const char* id;
    } cases[] = {
        {R"({"jsonrpc":"2.0","error":{"code":-32601,"message":"Method not found"},"id":3})",
         {"@Error Method not found -32601"}, "3"},
        {R"({"jsonrpc":"2.0","error":{"code":-32601},"id":3})", {"@Error -32601"}, "3"},
        {R"({"jsonrpc":"2.0","error":{"message":"boom"},"id":3})", {"@Error boom"}, "3"},
        {R"({"jsonrpc":"2.0","error":{},"id":3})", {"@Error"}, "3"},
        {R"({"jsonrpc":"2.0","error":{"code":"E1","message":""},"id":"x"})", {"@Error E1"}, "x"},
        {R"({"jsonrpc":"2.0","error":{"code":1},"result":["a"],"id":1})", {"@Error 1"}, "1"},
        {R"({"jsonrpc":"2.0","result":["getdevicestate","ready"],"id":3})", {"@getdevicestate ready"}, "3"},
        {R"({"jsonrpc":"2.0","result":{"b":"2","a":"@x"},"id":3})", {"@@x 2"}, "3"},
        {R"({"jsonrpc":"2.0","result":[],"id":3})", {}, "3"},
        {R"({"jsonrpc":"2.0","result":"ready","id":4})", {}, "4"},
        {R"({"jsonrpc":"2.0","method":"m","params":{"b":"2","a":"1"},"id":2.5})", {"m 1 2"}, "2.5"},
        {R"({"jsonrpc":"2.0","method":"m","params":["a b","c"],"id":true})", {"m a b c"}, ""},
        {R"({"jsonrpc":"2.0","method":"m","params":[1,2.5,true,null]})", {"m 1 2.5 true "}, ""},
        {R"({"jsonrpc":"2.0","method":"m","params":"ignored","id":[1]})", {"m"}, ""},
        {R"({"jsonrpc":"2.0","method":"m","params":null,"id":{"a":1}})", {"m"}, ""},
        {R"({"jsonrpc":"1.0","method":5,"id":-1})", {"5"}, "-1"},
        {R"({"x":{"jsonrpc":"2.0","method":"hello"}})", {"hello"}, ""},
        {R"({"method":"outer","inner":[1,{"jsonrpc":"2.0","method":"inner","id":"i"}]})", {"inner"}, "i"},
        {R"({"b":{"jsonrpc":"2.0","method":"second"},"a":{"jsonrpc":"2.0","method":"first"}})",
         {"first", "second"}, ""},
        {R"([[{"jsonrpc":"2.0","method":"a","id":1}],{"jsonrpc":"2.0","result":["@a","ok"],"id":1}])",
         {"a", "@@a ok"}, "1"},
    };
    for (const auto& c : cases) {
        // Planting "earlier" makes the rows that expect "" prove that the old id was cleared.
        Conversion conversion(true, "earlier");
        EXPECT_EQ(conversion.Run(c.json), c.lines) << c.json;
        EXPECT_EQ(conversion.info.GetJSONID(), c.id) << c.json;
        EXPECT_TRUE(conversion.transport.sent.empty()) << c.json;
    }
}

TEST(JsonRpc, ObjectsThatCannotBeConvertedAreIgnored) {
    // An object refused for its params is not searched further: the "inner" request inside the
    // params of "m" yields no line either. A null result is refused, unlike the empty array in the
    // table above.
    for (const char* json : {
             R"({"jsonrpc":"2.0","id":1})",
             R"({"jsonrpc":"2.0","method":null,"id":1})",
             R"({"jsonrpc":"2.0","method":"","id":1})",
             R"({"jsonrpc":"2.0","method":["m"],"id":1})",
             R"({"jsonrpc":"2.0","method":{"m":1},"id":1})",
             R"({"jsonrpc":"2.0","method":"m","params":[["x"]],"id":1})",
             R"({"jsonrpc":"2.0","method":"m","params":{"p":{"jsonrpc":"2.0","method":"inner"}},"id":1})",
             R"({"jsonrpc":"2.0","result":null,"id":1})",
             R"({"jsonrpc":"2.0","result":[{"a":1}],"id":1})",
             R"({"jsonrpc":"2.0","error":null,"result":null,"id":1})",
             R"({"jsonrpc":"2.0","error":"boom","id":1})",
             R"({"jsonrpc":"2.0","error":[1],"id":1})",
             R"({"jsonrpc":"2.0","error":{"message":{"a":1}},"id":1})",
             R"({"jsonrpc":"2.0","error":{"code":[1]},"id":1})",
             R"({"method":"m","id":1})",
             R"([1,"two",null,{"a":{"b":[]}}])",
             R"({})",
             R"([])",
         }) {
        Conversion conversion(true, "earlier");
        EXPECT_TRUE(conversion.Run(json).empty()) << json;
        // A refused object must not touch the stored id, or a reply still to come for the earlier
        // request would carry the wrong one.
        EXPECT_EQ(conversion.info.GetJSONID(), "earlier") << json;
        // Such texts are valid JSON, so they are dropped silently; an answer goes out when the
        // text itself cannot be read as a JSON document.
        EXPECT_TRUE(conversion.transport.sent.empty()) << json;
    }
    // Those around an ignored object are still converted.
    Conversion conversion;
    EXPECT_EQ(conversion.Run(R"([{"jsonrpc":"2.0","method":"a"},{"jsonrpc":"2.0","method":[1]},)"
                             R"({"jsonrpc":"2.0","method":"b"}])"),
              (std::vector<std::string>{"a", "b"}));
}

TEST(JsonRpc, AnswersATextThatIsNotJson) {
    // The code -32700 is JSON-RPC's parse error. The id is recovered if the broken text had
    // already given one at the top level, as in {"id":7,"jsonrpc": which is answered with 7. An id
    // inside an array element is not used, and the answer has null. A bare 5 is refused too,
    // because the root must be an array or an object.
    const struct {
        const char* text;
        const char* reply;
    } cases[] = {
        {R"({"jsonrpc":)",
         R"({"error":{"code":-32700,"message":"Syntax error: value, object or array expected."},"id":null,"jsonrpc":"2.0"})"},
        {R"({"id":7,"jsonrpc":)",
         R"({"error":{"code":-32700,"message":"Syntax error: value, object or array expected."},"id":7,"jsonrpc":"2.0"})"},
        {R"([{"id":7},)",
         R"({"error":{"code":-32700,"message":"Syntax error: value, object or array expected."},"id":null,"jsonrpc":"2.0"})"},
        {"5",
         R"({"error":{"code":-32700,"message":"A valid JSON document must be either an array or an object value."},)"
         R"("id":null,"jsonrpc":"2.0"})"},
        {"",
         R"({"error":{"code":-32700,"message":"Syntax error: value, object or array expected."},"id":null,"jsonrpc":"2.0"})"},
    };
    for (const auto& c : cases) {
        Conversion conversion(true, "earlier");
        EXPECT_TRUE(conversion.Run(c.text).empty()) << c.text;
        ASSERT_EQ(conversion.transport.sent.size(), 1u) << c.text;
        EXPECT_EQ(conversion.transport.sent[0].connection, kConnection);
        EXPECT_EQ(conversion.transport.sent[0].bytes, std::string(c.reply) + "\n") << c.text;
        // The id recovered for the answer is not stored: the second row answers with 7 and info
        // still holds "earlier".
        EXPECT_EQ(conversion.info.GetJSONID(), "earlier") << c.text;
    }
}

TEST(JsonRpc, DeepNestingIsAnsweredNotFatal) {
    Conversion conversion;
    // A reader that recursed without a limit could exhaust the stack on 100000 open brackets and
    // end the process, so reaching the next line is part of the check.
    EXPECT_TRUE(conversion.Run(std::string(100000, '[')).empty());
    ASSERT_EQ(conversion.transport.sent.size(), 1u);
    Json::Value reply = Parse(conversion.transport.sent[0].bytes);
    EXPECT_EQ(reply["error"]["code"].asInt(), -32700);
    // The wording of the depth error is left open here; the code, the version and a non-empty
    // message are what the answer must have.
    EXPECT_FALSE(reply["error"]["message"].asString().empty());
    EXPECT_EQ(reply["jsonrpc"].asString(), "2.0");

    // Nesting the reader takes is searched in full.
    Conversion nested;
    const std::string text =
        std::string(500, '[') + R"({"jsonrpc":"2.0","method":"deep"})" + std::string(500, ']');
    EXPECT_EQ(nested.Run(text), (std::vector<std::string>{"deep"}));
}

TEST(JsonRpc, WorksWithoutAnInfo) {
    multitest::LineSink sink;
    protocoltest::RecordingTransport transport;
    JSONToTarvinoxConverter converter(&sink, &transport, true);
    // Without an info there is nowhere to store the id 1, and the line must be delivered all the
    // same.
    converter.ParseAndConvertJSONRPC(kConnection, R"({"jsonrpc":"2.0","method":"m","id":1})", nullptr);
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0].text, "m");
}

TEST(JsonRpc, ClassifiesByMemberNames) {
    using Type = JSONToTarvinoxConverter::JSONRPC_TYPE;
    // Where several deciding names are present, the rows follow the first in the given order:
    // method before result is a request, result before method is a result. "jsonrpc" alone counts
    // as JSON-RPC but has no type, and without it "method" decides nothing.
    const struct {
        std::vector<std::string> names;
        bool isJsonRpc;
        Type type;
    } cases[] = {
        {{}, false, JSONToTarvinoxConverter::NOTJSONRPC_TYPE},
        {{"jsonrpc"}, true, JSONToTarvinoxConverter::NOTJSONRPC_TYPE},
        {{"id", "method"}, false, JSONToTarvinoxConverter::NOTJSONRPC_TYPE},
        {{"id", "jsonrpc", "method", "params"}, true, JSONToTarvinoxConverter::REQUEST_TYPE},
        {{"id", "jsonrpc", "result"}, true, JSONToTarvinoxConverter::RESULT_TYPE},
        {{"error", "id", "jsonrpc"}, true, JSONToTarvinoxConverter::ERROR_TYPE},
        {{"error", "jsonrpc", "result"}, true, JSONToTarvinoxConverter::ERROR_TYPE},
        {{"jsonrpc", "method", "result"}, true, JSONToTarvinoxConverter::REQUEST_TYPE},
        {{"result", "method", "jsonrpc"}, true, JSONToTarvinoxConverter::RESULT_TYPE},
    };
    for (const auto& c : cases) {
        // Starts from a type that the NOTJSONRPC_TYPE rows do not expect, so those rows show that
        // the out parameter is written even when the answer is false.
        Type type = JSONToTarvinoxConverter::ERROR_TYPE;
        EXPECT_EQ(JSONToTarvinoxConverter::isJSONRPC(c.names, type), c.isJsonRpc);
        EXPECT_EQ(type, c.type);
    }
}

TEST(JsonRpc, ViewsHoldTheMembers) {
    const Tarvinox::JSONRPCRequest request(Parse(R"({"jsonrpc":"2.0","method":"m","params":["p"],"id":"7"})"));
    EXPECT_EQ(request.Method(), "m");
    EXPECT_EQ(request.Id().asString(), "7");
    EXPECT_EQ(Tarvinox::JsonText::Compact(request.Params()), R"(["p"])");
    EXPECT_TRUE(request.IsConvertible());

    // Absent members read as an empty method or as null values, so a view of an empty object can
    // be queried without checking first.
    const Tarvinox::JSONRPCRequest bare(Parse("{}"));
    EXPECT_EQ(bare.Method(), "");
    EXPECT_TRUE(bare.Id().isNull());
    EXPECT_TRUE(bare.Params().isNull());
    EXPECT_FALSE(bare.IsConvertible());

    // Holds a result and an error at once. The view reports both as convertible and leaves the
    // choice to its caller.
    const Tarvinox::JSONRPCResponse response(Parse(R"({"result":[1],"error":{"code":2},"id":3})"));
    EXPECT_EQ(Tarvinox::JsonText::Compact(response.Result()), "[1]");
    EXPECT_EQ(Tarvinox::JsonText::Compact(response.Error()), R"({"code":2})");
    EXPECT_EQ(response.Id().asInt(), 3);
    EXPECT_TRUE(response.IsConvertibleResult());
    EXPECT_TRUE(response.IsConvertibleError());
    EXPECT_EQ(JSONToTarvinoxConverter::ConvertResponseToReply(response), "@1");
    EXPECT_EQ(JSONToTarvinoxConverter::ConvertResponseToError(response), "@Error 2");

    const Tarvinox::JSONRPCResponse empty(Parse("{}"));
    EXPECT_TRUE(empty.Result().isNull());
    EXPECT_TRUE(empty.Error().isNull());
    EXPECT_TRUE(empty.Id().isNull());
    EXPECT_FALSE(empty.IsConvertibleResult());
    EXPECT_FALSE(empty.IsConvertibleError());
}

TEST(JsonRpc, ConvertsRepliesBackWithTheStoredId) {
    Tarvinox::TextBlockReceiver info(kConnection, 0);
    info.SetJSONID(Json::Value(7));
    // The number 7 comes back as the string "7" because the id is kept as text. A line without
    // further words has null params, not an empty array. Quotes and a backslash keep a space
    // inside a word, and two spaces in a row do not make an empty parameter.
    const struct {
        const char* reply;
        const char* json;
    } cases[] = {
        {"@getdevicestate ready", R"({"id":"7","jsonrpc":"2.0","method":"@getdevicestate","params":["ready"]})"},
        {"@getdevicestate", R"({"id":"7","jsonrpc":"2.0","method":"@getdevicestate","params":null})"},
        {R"(@x "a b" c\ d  e)", R"({"id":"7","jsonrpc":"2.0","method":"@x","params":["a b","c d","e"]})"},
        {"x", R"({"id":"7","jsonrpc":"2.0","method":"x","params":null})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TarvinoxToJSONConverter::ParseAndConvert(c.reply, &info), c.json) << c.reply;
    }
    EXPECT_EQ(TarvinoxToJSONConverter::ParseAndConvert("@x ok", nullptr),
              R"({"id":null,"jsonrpc":"2.0","method":"@x","params":["ok"]})");
}

TEST(JsonRpc, ANotificationClearsTheIdOfTheReply) {
    Conversion conversion;
    // The second request has no id, so the 5 stored by the first must be gone by the time the
    // reply to "b" is converted.
    conversion.Run(R"([{"jsonrpc":"2.0","method":"a","id":5},{"jsonrpc":"2.0","method":"b"}])");
    EXPECT_EQ(TarvinoxToJSONConverter::ParseAndConvert("@b done", &conversion.info),
              R"({"id":null,"jsonrpc":"2.0","method":"@b","params":["done"]})");
    // An empty string id is stored the same way as no id, so the reply carries null and not "".
    Conversion stringId;
    stringId.Run(R"({"jsonrpc":"2.0","method":"a","id":""})");
    EXPECT_EQ(TarvinoxToJSONConverter::ParseAndConvert("@a", &stringId.info),
              R"({"id":null,"jsonrpc":"2.0","method":"@a","params":null})");
}

}  // namespace
