/*
 * Checks how the bye message is written, read, created and cloned. Its one parameter starts out
 * holding its own name, "service", which stands for "not set": writing leaves it out, and reading
 * falls back to it when no usable value is given.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Bye.h"
#include "MachineParser.h"
#include "MessageBuilder.h"

namespace {

using Tarvinox::Bye;

std::string Line(const Bye& bye, bool isCommand) {
    Tarvinox::MachineParser parser;
    Tarvinox::Formatter formatter(parser);
    return Tarvinox::MessageBuilder(formatter).BuildMessage(bye, isCommand);
}

TEST(Bye, Basics) {
    Bye bye;
    EXPECT_STREQ(bye.CommandName(), "bye");
    EXPECT_EQ(bye.MessageType(), Tarvinox::Message::FIXED_ORDER);
    EXPECT_STREQ(bye.GetParameter("service"), "service");
    EXPECT_EQ(Line(bye, true), "bye {}");
    EXPECT_EQ(Line(bye, false), "@bye {}");
    bye.SetParameter("service", "x");
    EXPECT_EQ(Line(bye, true), "bye {\"service\":\"x\"}");
    // Setting the placeholder by hand cannot be told from never setting the parameter, so a
    // service really called "service" is not sent.
    bye.SetParameter("service", "service");
    EXPECT_EQ(Line(bye, true), "bye {}");
    bye.SetParameter("service", "SERVICE");  // only the exact placeholder is left out
    EXPECT_EQ(Line(bye, true), "bye {\"service\":\"SERVICE\"}");
}

TEST(Bye, Reading) {
    // Text before the object is skipped, and empty input counts as no parameters, but a word
    // without an object fails. An empty string, a non-string or a value starting with a NUL leaves
    // the placeholder, and a failed read leaves it too.
    const struct {
        const char* text;
        bool ok;
        const char* service;
    } cases[] = {
        {R"({"service":"tqln"})", true, "tqln"},
        {R"(bye {"service":"x"})", true, "x"},
        {R"({"service":""})", true, "service"},
        {R"({"service":"\u0000x"})", true, "service"},
        {R"({"service":5})", true, "service"},
        {R"({"service":{"a":1}})", true, "service"},
        {R"({"other":"y"})", true, "service"},
        {"", true, "service"},
        {"bye", false, "service"},
        {R"(["x"])", false, "service"},
        {R"({"service":)", false, "service"},
    };
    for (const auto& c : cases) {
        Bye bye;
        std::string error;
        EXPECT_EQ(bye.FromNetworkFormat(true, c.text, error), c.ok) << c.text;
        EXPECT_STREQ(bye.GetParameter("service"), c.service) << c.text;
        if (std::string(c.text) == "bye") {
            EXPECT_EQ(error, "No json root object or array found.");
        }
    }
}

TEST(Bye, FactoryAndClone) {
    std::unique_ptr<Tarvinox::Message> made(CreateBye());
    ASSERT_NE(dynamic_cast<Bye*>(made.get()), nullptr);
    made->SetParameter("service", "http");
    made->SetIsReply(true);
    std::unique_ptr<Tarvinox::Message> clone(made->Clone());
    // The clone must carry the reply flag as well as the parameter, since the flag is not part of
    // the parameter values.
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetParameter("service"), "http");
    EXPECT_TRUE(clone->GetIsReply());
}

}  // namespace
