// The message classes of the file-transfer words and of "block": their lines written and
// read back, the listing's own form, and the JSON field functions.
#include <gtest/gtest.h>

#include <json/value.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BlockTransfer.h"
#include "DelFile.h"
#include "FirmwareUpdateMode.h"
#include "FreeSpace.h"
#include "GetFile.h"
#include "JsonFields.h"
#include "JsonText.h"
#include "ListFiles.h"
#include "MKDIR.h"
#include "PutFile.h"
#include "RMDIR.h"
#include "cancelPutFile.h"

namespace {

using Tarvinox::ListFiles;
using Tarvinox::Message;

// Matches the free Create functions, which take no arguments and return a new Message. The pointer
// is owned by the caller, so the tests put each result straight into a unique_ptr.
typedef Message* (*Factory)();
// A vector of pairs rather than a map, so a row can repeat or reorder names and SetParameter is
// called in exactly the order written.
typedef std::vector<std::pair<const char*, const char*>> Parameters;

/// The parameter text of a line: what follows the first blank.
std::string ParameterText(const std::string& line) {
    // Only the first blank splits the line, so blanks inside the JSON stay in the result:
    // "fwupdate {"arguments":"-v 2"}" gives {"arguments":"-v 2"}. A line without a blank gives an
    // empty text.
    const size_t blank = line.find(' ');
    return blank == std::string::npos ? std::string() : line.substr(blank + 1);
}

/// Every parameter of a message as name=value lines, in table order.
std::string Dump(const Message& message) {
    // Only parameters that are set appear, so an unset one and one set to empty differ: the second
    // still gives a line such as "error=". That lets one string comparison check both presence and
    // value.
    std::string dump;
    for (const auto& parameter : message.GetParameters()) {
        dump += parameter.ParameterName() + "=" + parameter.ParameterValue(0) + "\n";
    }
    return dump;
}

// Pins the parameter table of each word, names and order alike. The order matters because the
// messages are of type FIXED_ORDER and the dumps in the other tests depend on it.
TEST(FileTransferMessages, FactoriesMakeEmptyMessagesOfTheirWords) {
    const struct {
        Factory factory;
        const char* word;
        std::vector<std::string> table;
    } cases[] = {
        {CreatePutFile, "putfile", {"path", "State", "length", "blocksize", "checksum", "error", "ip"}},
        {CreateGetFile, "getfile", {"path", "State", "blocksize", "length", "checksum", "error"}},
        {CreateCancelPutFile, "cancelputfile", {"error"}},
        {CreateDeleteFile, "deletefile", {"path", "error"}},
        {CreateListFiles,
         "listfiles",
         {"path", "name", "size", "creationdate", "modifieddate", "checksum", "readonly", "version", "error"}},
        {CreateFreeSpace, "freespace", {"path", "size", "error"}},
        {CreateMKDIR, "mkdir", {"path", "error"}},
        {CreateRMDIR, "rmdir", {"path", "error"}},
        {CreateFirmwareUpdateMode, "fwupdate", {"error", "arguments"}},
        {CreateBlockTransfer, "block", {"blockno", "data", "error"}},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<Message> message(c.factory());
        EXPECT_STREQ(message->CommandName(), c.word);
        EXPECT_EQ(message->AllParameterNames(), c.table) << c.word;
        EXPECT_EQ(message->MessageType(), Message::FIXED_ORDER) << c.word;
        EXPECT_TRUE(message->GetParameters().empty()) << c.word;
        // An empty listing is still a list.
        const std::string members = message->CommandName() == std::string("listfiles") ? R"({"files":[]})" : "{}";
        // The false argument asks for the reply form, which puts @ before the word. With no
        // parameter set the body is {}, except for listfiles, whose reply carries its files member
        // even with no entries.
        EXPECT_EQ(message->ToNetworkFormat(false), std::string("@") + c.word + " " + members) << c.word;
    }
}

// Each row is set by name, written, compared with the exact line, then read into a second message
// of the same class. Members are written in sorted order, capitals first, not in the order they
// were set: State, path, length, blocksize comes out as State, blocksize, length, path.
TEST(FileTransferMessages, LinesWrittenReadBackToTheSameParameters) {
    const struct {
        Factory factory;
        bool isCommand;
        Parameters parameters;
        const char* line;
    } cases[] = {
        {CreatePutFile, true, {{"State", "Begin"}, {"path", "a/b.bin"}, {"length", "700"}, {"blocksize", "300"}},
         R"(putfile {"State":"Begin","blocksize":"300","length":"700","path":"a/b.bin"})"},
        {CreatePutFile, true, {{"State", "End"}, {"checksum", "12"}, {"length", "936"}},
         R"(putfile {"State":"End","checksum":"12","length":"936"})"},
        {CreatePutFile, false, {{"ip", "10.0.0.2"}}, R"(@putfile {"ip":"10.0.0.2"})"},
        {CreateGetFile, true, {{"State", "Begin"}, {"path", "x"}, {"blocksize", "0"}},
         R"(getfile {"State":"Begin","blocksize":"0","path":"x"})"},
        {CreateGetFile, false, {{"blocksize", "32768"}, {"length", "5"}}, R"(@getfile {"blocksize":"32768","length":"5"})"},
        {CreateCancelPutFile, false, {{"error", "Cancelled"}}, R"(@cancelputfile {"error":"Cancelled"})"},
        {CreateDeleteFile, true, {{"path", "old.txt"}}, R"(deletefile {"path":"old.txt"})"},
        {CreateDeleteFile, false, {{"path", "old.txt"}, {"error", ""}}, R"(@deletefile {"error":"","path":"old.txt"})"},
        {CreateDeleteFile, false, {{"error", "File not found."}}, R"(@deletefile {"error":"File not found."})"},
        {CreateListFiles, true, {{"path", "logs"}}, R"(listfiles {"path":"logs"})"},
        {CreateListFiles, false, {{"path", "logs"}, {"error", "Path not found."}},
         R"(@listfiles {"error":"Path not found.","path":"logs"})"},
        {CreateFreeSpace, false, {{"size", "18446744073709551615"}}, R"(@freespace {"size":"18446744073709551615"})"},
        {CreateMKDIR, true, {{"path", "new"}}, R"(mkdir {"path":"new"})"},
        {CreateRMDIR, true, {{"path", "old"}}, R"(rmdir {"path":"old"})"},
        {CreateFirmwareUpdateMode, true, {{"arguments", "-v 2"}}, R"(fwupdate {"arguments":"-v 2"})"},
        {CreateBlockTransfer, true, {{"blockno", "1"}, {"data", "QUJD"}}, R"(block {"blockno":"1","data":"QUJD"})"},
        {CreateBlockTransfer, false, {{"blockno", "5"}, {"error", "Expecting block number 4."}},
         R"(@block {"blockno":"5","error":"Expecting block number 4."})"},
        {CreateBlockTransfer, true, {}, "block {}"},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<Message> message(c.factory());
        for (const auto& parameter : c.parameters) {
            // SetParameter returns true only for names in the message's table, so a misspelt name
            // in a row fails here instead of quietly missing from the line.
            EXPECT_TRUE(message->SetParameter(parameter.first, parameter.second)) << c.line;
        }
        const std::string line = message->ToNetworkFormat(c.isCommand);
        EXPECT_EQ(line, c.line);
        const std::unique_ptr<Message> back(c.factory());
        std::string error;
        EXPECT_TRUE(back->FromNetworkFormat(c.isCommand, ParameterText(line), error)) << c.line << ": " << error;
        // Comparing dumps shows that reading lost nothing and added nothing. In the deletefile row
        // with an empty error, the reader must keep error as set to empty instead of dropping it.
        EXPECT_EQ(Dump(*back), Dump(*message)) << c.line;
    }
}

// The table limits both ways in. Setting an unknown name returns false and stores nothing, while
// an unknown member in a line is skipped without making the read fail.
TEST(FileTransferMessages, NamesOutsideTheTableAreRefusedAndDropped) {
    const std::unique_ptr<Message> getfile(CreateGetFile());
    EXPECT_FALSE(getfile->SetParameter("ip", "10.0.0.1"));
    EXPECT_EQ(getfile->GetParameter("ip"), nullptr);
    const std::unique_ptr<Message> block(CreateBlockTransfer());
    std::string error;
    ASSERT_TRUE(block->FromNetworkFormat(false, R"({"blockno":"2","extra":"x","data":7})", error));
    // The number 7 for data is taken as the text "7", so block accepts members that aren't
    // strings. Deletefile and the listing entries are stricter, as their own tests show.
    EXPECT_EQ(Dump(*block), "blockno=2\ndata=7\n");
    EXPECT_EQ(block->GetParameter("extra"), nullptr);
}

// A path is stored only if it is a non-empty string without a NUL character. An empty, numeric or
// NUL-bearing path leaves the message without one but still counts as read, whereas a document
// that isn't an object fails with "Path is required".
TEST(FileTransferMessages, DeleteFileReadsAPathOnlyWhereItIsOne) {
    const struct {
        bool isCommand;
        const char* text;
        bool read;
        const char* dump;
        const char* error;
    } cases[] = {
        {true, R"({"path":"a.txt","other":1})", true, "path=a.txt\n", ""},
        {true, R"({"path":""})", true, "", ""},
        {true, R"({"path":5})", true, "", ""},
        {true, R"({})", true, "", ""},
        {true, R"(["a.txt"])", false, "", "Path is required"},
        {true, R"({"path":"a.txt\u0000.bin"})", true, "", ""},
        {false, R"({"error":"File not found."})", true, "error=File not found.\n", ""},
        {false, R"({"path":"a","error":7})", true, "path=a\n", ""},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<Message> message(CreateDeleteFile());
        std::string error;
        EXPECT_EQ(message->FromNetworkFormat(c.isCommand, c.text, error), c.read) << c.text;
        // The dump is compared for failed reads too, so a refused text must leave the message
        // empty.
        EXPECT_EQ(Dump(*message), c.dump) << c.text;
        if (!c.read) {
            EXPECT_EQ(error, c.error) << c.text;
        }
    }
    std::string error;
    // For text that can't be parsed only the presence of an error is checked, not its wording. The
    // temporary unique_ptr lives to the end of the statement, long enough for the call and then to
    // free the message.
    EXPECT_FALSE(std::unique_ptr<Message>(CreateDeleteFile())->FromNetworkFormat(true, "{", error));
    EXPECT_FALSE(error.empty());
}

// Entries write all seven members, with null for those not set, so "a.log" with only a name and
// size gets five nulls. Values change from parameter text to JSON types here: sizes, dates and
// checksum become numbers, readonly a boolean, and name and version stay strings.
TEST(FileTransferMessages, ListFilesReplyWritesEveryMemberOfEachEntry) {
    ListFiles reply;
    reply.SetParameter("path", "logs");
    ListFiles small;
    small.SetParameter("name", "a.log");
    small.SetParameter("size", "5");
    reply.AddListFiles(small);
    ListFiles full;
    full.SetParameter("name", "b.log");
    // This is 2 to the power 33, so it would not survive a conversion through 32 bits.
    full.SetParameter("size", "8589934592");
    // A negative date is written as an unsigned 64-bit number, so -1 becomes 18446744073709551615
    // on the wire. Reading it back must give -1 again.
    full.SetParameter("creationdate", "-1");
    full.SetParameter("modifieddate", "1700000000");
    full.SetParameter("checksum", "77");
    full.SetParameter("readonly", "1");
    full.SetParameter("version", "2.1");
    full.AddListFiles(small);  // an entry's own entries never reach the wire
    reply.AddListFiles(full);
    ListFiles yes;
    yes.SetParameter("name", "c");
    // readonly is judged by its leading number, so "yes" counts as zero and is written as false.
    yes.SetParameter("readonly", "yes");
    reply.AddListFiles(yes);

    const std::string line = reply.ToNetworkFormat(false);
    EXPECT_EQ(line,
              R"(@listfiles {"files":[)"
              R"({"checksum":null,"creationdate":null,"modifieddate":null,"name":"a.log","readonly":null,"size":5,"version":null},)"
              R"({"checksum":77,"creationdate":18446744073709551615,"modifieddate":1700000000,"name":"b.log","readonly":true,"size":8589934592,"version":"2.1"},)"
              R"({"checksum":null,"creationdate":null,"modifieddate":null,"name":"c","readonly":false,"size":null,"version":null}],"path":"logs"})");

    ListFiles back;
    std::string error;
    ASSERT_TRUE(back.FromNetworkFormat(false, ParameterText(line), error)) << error;
    // The entries are not parameters of the listing, so its dump holds the path alone. They are
    // reached through GetListFiles.
    EXPECT_EQ(Dump(back), "path=logs\n");
    ASSERT_EQ(back.GetListFiles().size(), 3u);
    // The null members come back as unset parameters, not as empty or zero ones, so the dump has
    // only the two that were given.
    EXPECT_EQ(Dump(back.GetListFiles()[0]), "name=a.log\nsize=5\n");
    EXPECT_EQ(Dump(back.GetListFiles()[1]),
              "name=b.log\nsize=8589934592\ncreationdate=-1\nmodifieddate=1700000000\nchecksum=77\nreadonly=1\n"
              "version=2.1\n");
    // The round trip normalises readonly: "yes" went out as false and returns as "0". Its null
    // size stays unset.
    EXPECT_EQ(Dump(back.GetListFiles()[2]), "name=c\nreadonly=0\n");
    EXPECT_TRUE(back.GetListFiles()[1].GetListFiles().empty());
}

// A reply holds either its list or an error. A non-empty error drops the files member; an empty
// one counts as no error, so the list is written and the error member is left out. A command
// writes its path only, whatever else is set.
TEST(FileTransferMessages, ListFilesWithAnErrorWritesNoList) {
    // The form of an entry with nothing set: every member is present and null. It appears in the
    // one row whose list is written.
    const char* const nulls =
        R"({"checksum":null,"creationdate":null,"modifieddate":null,"name":null,"readonly":null,"size":null,)"
        R"("version":null})";
    const struct {
        bool isCommand;
        Parameters parameters;
        std::string line;
    } cases[] = {
        {false, {{"path", "x"}, {"error", "Path not found."}}, R"(@listfiles {"error":"Path not found.","path":"x"})"},
        {false, {{"error", "Path is required."}}, R"(@listfiles {"error":"Path is required."})"},
        {false, {{"path", "x"}, {"error", ""}}, std::string(R"(@listfiles {"files":[)") + nulls + R"(],"path":"x"})"},
        {true, {{"path", "x"}, {"error", "ignored"}}, R"(listfiles {"path":"x"})"},
    };
    for (const auto& c : cases) {
        ListFiles message;
        for (const auto& parameter : c.parameters) message.SetParameter(parameter.first, parameter.second);
        // Every row gets one entry, so a line without a files member shows that the writer left it
        // out and not that there was nothing to list.
        message.AddListFiles(ListFiles());
        EXPECT_EQ(message.ToNetworkFormat(c.isCommand), c.line);
    }
}

// A command may lack a usable path and still be read, but a reply without one is refused with
// "Path is required". Files are taken only from a reply with no error in it, and only when the
// member is an array. Elements that aren't objects are skipped: of the five in the second row, the
// two objects remain.
TEST(FileTransferMessages, ListFilesReadsWhatItCanAndARequestWithoutAPathAsOne) {
    const struct {
        bool isCommand;
        const char* text;
        bool read;
        const char* error;
        size_t entries;
    } cases[] = {
        {true, R"({"path":"p","files":[{"name":"x"}]})", true, "", 0},
        {false, R"({"path":"p","files":[{"name":"a"},7,{"name":"b"},"s",[1]]})", true, "", 2},
        {false, R"({"path":"p","error":"No.","files":[{"name":"a"}]})", true, "", 0},
        {false, R"({"path":"p","files":{"name":"a"}})", true, "", 0},
        {false, R"({"path":"p"})", true, "", 0},
        {false, R"({"files":[]})", false, "Path is required", 0},
        {true, R"({"path":""})", true, "", 0},
        {true, R"({})", true, "", 0},
        {false, R"({"path":["p"]})", false, "Path is required", 0},
        {true, R"({"path":"\u0000p"})", true, "", 0},
        {true, R"(["p"])", false, "Path is required", 0},
        {false, R"(["p"])", false, "Path is required", 0},
        {false, R"(not json)", false, "Unparseable JSON", 0},
    };
    for (const auto& c : cases) {
        ListFiles message;
        std::string error;
        EXPECT_EQ(message.FromNetworkFormat(c.isCommand, c.text, error), c.read) << c.text;
        if (!c.read) {
            // The error text is compared only for refused texts, so the rows that are read leave
            // it unchecked.
            EXPECT_EQ(error, c.error) << c.text;
        }
        EXPECT_EQ(message.GetListFiles().size(), c.entries) << c.text;
    }
}

// A member of the wrong type is left unset without failing the entry or the listing. In the first
// entry the numeric name, the text size, the fractional checksum, the numeric readonly and the
// null version all go, and only the two dates remain.
TEST(FileTransferMessages, ListFilesEntriesTakeOnlyMembersOfTheirType) {
    ListFiles message;
    std::string error;
    ASSERT_TRUE(message.FromNetworkFormat(
        false,
        R"({"path":"p","files":[{"name":7,"size":"5","creationdate":4294967295,"modifieddate":-2,)"
        R"("checksum":1.5,"readonly":1,"version":null},{"size":18446744073709551615,"readonly":false}]})",
        error))
        << error;
    ASSERT_EQ(message.GetListFiles().size(), 2u);
    // Dates are narrowed to a signed 32-bit value on reading: 4294967295 has all 32 low bits set
    // and so becomes -1. Sizes are not narrowed, as the second entry keeps the largest 64-bit
    // value.
    EXPECT_EQ(Dump(message.GetListFiles()[0]), "creationdate=-1\nmodifieddate=-2\n");
    EXPECT_EQ(Dump(message.GetListFiles()[1]), "size=18446744073709551615\nreadonly=0\n");
}

// Copying must carry the reply flag, the parameters and the nested entries. AddListFiles takes
// copies as well, so the inner entry passes through several copies before the last check reads it
// two levels down.
TEST(FileTransferMessages, CopiesOfAListingKeepTheirEntries) {
    ListFiles inner;
    inner.SetParameter("name", "deep");
    ListFiles entry;
    entry.SetParameter("name", "e");
    entry.AddListFiles(inner);
    ListFiles listing;
    listing.SetParameter("path", "p");
    listing.SetIsReply(true);
    listing.AddListFiles(entry);
    const ListFiles copy(listing);
    EXPECT_TRUE(copy.GetIsReply());
    EXPECT_EQ(Dump(copy), "path=p\n");
    ASSERT_EQ(copy.GetListFiles().size(), 1u);
    ASSERT_EQ(copy.GetListFiles()[0].GetListFiles().size(), 1u);
    EXPECT_EQ(Dump(copy.GetListFiles()[0].GetListFiles()[0]), "name=deep\n");
}

TEST(FileTransferMessages, CommandsWithoutAPathAreWrittenAsTheyStand) {
    // A peer's command passed on along a route may lack its path; the next hop refuses it.
    EXPECT_EQ(Tarvinox::DelFile().ToNetworkFormat(true), "deletefile {}");
    EXPECT_EQ(ListFiles().ToNetworkFormat(true), "listfiles {}");
}

// The setters never refuse a text. A null pointer becomes JSON null, while a text without a
// leading number becomes 0 or false.
TEST(JsonFields, SetFromParameterTexts) {
    const struct {
        // The setters share this signature, so the plain functions and the instances of
        // SetJsonNumber fit in one table and are called the same way.
        void (*set)(Json::Value&, const char*, const char*);
        const char* text;
        const char* json;
    } cases[] = {
        {SetJsonString, "abc", R"({"m":"abc"})"},
        {SetJsonString, nullptr, R"({"m":null})"},
        {SetJsonBool, "1", R"({"m":true})"},
        {SetJsonBool, "12x", R"({"m":true})"},
        {SetJsonBool, "0", R"({"m":false})"},
        {SetJsonBool, "true", R"({"m":false})"},
        {SetJsonBool, "", R"({"m":false})"},
        {SetJsonBool, nullptr, R"({"m":null})"},
        {SetJsonNumber<uint64_t>, "18446744073709551615", R"({"m":18446744073709551615})"},
        {SetJsonNumber<uint64_t>, " 42abc", R"({"m":42})"},
        {SetJsonNumber<uint64_t>, "abc", R"({"m":0})"},
        {SetJsonNumber<uint64_t>, nullptr, R"({"m":null})"},
        {SetJsonNumber<uint32_t>, "4294967295", R"({"m":4294967295})"},
        {SetJsonNumber<uint32_t>, "4294967296", R"({"m":0})"},
        {SetJsonNumber<uint32_t>, "7", R"({"m":7})"},
    };
    for (const auto& c : cases) {
        Json::Value object(Json::objectValue);
        // The number is read from the start of the text and the rest ignored: " 42abc" gives 42
        // and "12x" gives true. The 32-bit setter keeps the low 32 bits, so 4294967295 stays as it
        // is and 4294967296 wraps to 0.
        c.set(object, "m", c.text);
        EXPECT_EQ(Tarvinox::JsonText::Compact(object), c.json) << (c.text != nullptr ? c.text : "null");
    }
}

// A getter returns true only if the member exists with a fitting type. On failure it also clears
// the output to 0, false or empty, so callers can't rely on a default placed there beforehand.
TEST(JsonFields, GetOnlyMembersOfTheirType) {
    Json::Value object;
    std::string parseError;
    ASSERT_TRUE(Tarvinox::JsonText::ParseDocument(
        R"({"n":5,"neg":-1,"real":2.5,"whole":3.0,"s":"t","b":true,"text":"5"})", object, parseError));
    // Starts at a value that no member holds, so a getter that left it untouched would be noticed.
    uint64_t number = 9;
    EXPECT_TRUE(GetJsonNumber(object, "n", number));
    EXPECT_EQ(number, 5u);
    EXPECT_TRUE(GetJsonNumber(object, "neg", number));
    // A negative whole number is accepted and wraps, so -1 reads as the largest 64-bit value.
    EXPECT_EQ(number, UINT64_MAX);
    // A real without a fractional part counts as a number: 3.0 reads as 3, but 2.5 is refused and
    // resets the output from 3 to 0.
    EXPECT_TRUE(GetJsonNumber(object, "whole", number));
    EXPECT_EQ(number, 3u);
    EXPECT_FALSE(GetJsonNumber(object, "real", number));
    EXPECT_EQ(number, 0u);
    EXPECT_FALSE(GetJsonNumber(object, "text", number));
    EXPECT_FALSE(GetJsonNumber(object, "missing", number));
    bool flag = true;
    EXPECT_TRUE(GetJsonBool(object, "b", flag));
    EXPECT_TRUE(flag);
    // The number 5 is not taken for a boolean, although the setter turns number texts into
    // booleans. The flag was true before the call, so the next check proves the reset.
    EXPECT_FALSE(GetJsonBool(object, "n", flag));
    EXPECT_FALSE(flag);
    std::string text = "old";
    EXPECT_TRUE(GetJsonString(object, "s", text));
    EXPECT_EQ(text, "t");
    EXPECT_FALSE(GetJsonString(object, "n", text));
    EXPECT_EQ(text, "");
    // Values that aren't objects, here an array and a string, must give false like a missing
    // member, so callers need not check the type first.
    const Json::Value array(Json::arrayValue);
    EXPECT_FALSE(GetJsonString(array, "s", text));
    EXPECT_FALSE(GetJsonNumber(Json::Value("x"), "s", number));
}

}  // namespace
