#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "ModelText.h"
#include "TempDir.h"

namespace {

using Tarvinox::ModelText;
using Status = Tarvinox::ModelText::Status;

/// `{"a":[0,0,...]}` with `count` zeros: a few bytes of text for each value of its model.
std::string Zeros(std::size_t count) {
    std::string text = R"({"a":[0)";
    text.reserve(text.size() + 2 * count);
    for (std::size_t i = 1; i < count; ++i) text += ",0";
    return text + "]}";
}

/// `{"a":"xx...x"}`, one string of `length` characters.
std::string LongString(std::size_t length) {
    return R"({"a":")" + std::string(length, 'x') + "\"}";
}

TEST(ModelText, ReadFileReadsWhatFitsAndNothingElse) {
    zqtest::TempDir dir;
    const std::string bytes("{\"a\":\n1}\0x", 10);
    dir.write("bytes.json", bytes);
    dir.write("empty.json", "");
    // Text the model takes some fifty times: a quarter of the bound in bytes.
    dir.write("zeros.json", Zeros(ModelText::kMaxBytes / 8));
    // One string is held at about its length: nearly the bound in bytes fits.
    const std::string nearlyTheBound = LongString(ModelText::kMaxBytes - 1024);
    dir.write("string.json", nearlyTheBound);
    dir.write("overlong.json", LongString(ModelText::kMaxBytes));
    std::filesystem::create_directory(dir / "folder");
    // Sixteen gigabytes that take no room: read, they would fill the memory.
    dir.write("sparse.json", "");
    ASSERT_EQ(::truncate((dir / "sparse.json").c_str(), 16LL << 30), 0);

    struct Case {
        const char* name;
        Status status;
        std::string text;
    };
    const Case cases[] = {
        {"bytes.json", Status::kRead, bytes},
        {"empty.json", Status::kRead, ""},
        {"string.json", Status::kRead, nearlyTheBound},
        {"missing.json", Status::kMissing, ""},
        {"folder", Status::kMissing, ""},
        {"zeros.json", Status::kTooLarge, ""},
        {"overlong.json", Status::kTooLarge, ""},
        {"sparse.json", Status::kTooLarge, ""},
    };
    for (const Case& c : cases) {
        std::string text = "kept?";
        EXPECT_EQ(ModelText::ReadFile(dir / c.name, text), c.status) << c.name;
        EXPECT_EQ(text.size(), c.text.size()) << c.name;
        EXPECT_TRUE(text == c.text) << c.name;
    }
}

TEST(ModelText, AModelIsWeighedByWhatItsValuesCost) {
    EXPECT_TRUE(ModelText::Fits(""));
    EXPECT_TRUE(ModelText::Fits("not json at all"));
    EXPECT_TRUE(ModelText::Fits(LongString(ModelText::kMaxBytes - 1024)));
    EXPECT_FALSE(ModelText::Fits(LongString(ModelText::kMaxBytes)));
    // Each value costs the map node that holds it, whatever its text.
    EXPECT_TRUE(ModelText::Fits(Zeros(ModelText::kMaxBytes / 128)));
    EXPECT_FALSE(ModelText::Fits(Zeros(ModelText::kMaxBytes / 64)));
    const std::string empties = "[" + std::string(ModelText::kMaxBytes / 64, ' ') + "]";
    EXPECT_TRUE(ModelText::Fits(empties));
    std::string objects = "[{}";
    for (std::size_t i = 1; i < ModelText::kMaxBytes / 128; ++i) objects += ",{}";
    EXPECT_FALSE(ModelText::Fits(objects + "]"));
    // Comments hold no values.
    EXPECT_TRUE(ModelText::Fits("/*" + Zeros(ModelText::kMaxBytes / 64) + "*/ {}"));
}

TEST(ModelText, LowerNamesLowersNamesAndTheModelsWordsOnly) {
    struct Case {
        const char* text;
        const char* lowered;
    };
    const Case cases[] = {
        {R"({"Name": {".TYPE": "Param", ".Access": "WO", ".value": "Studio-A", ".default": "Hunter2"}})",
         R"({"name": {".type": "param", ".access": "wo", ".value": "Studio-A", ".default": "Hunter2"}})"},
        {R"({"A\"B" : "C\"D", "E\\": "F"})", R"({"a\"b" : "C\"D", "e\\": "F"})"},
        {R"(["Upper", {"Key": ["Value", {"Deep": "Kept"}]}])", R"(["Upper", {"key": ["Value", {"deep": "Kept"}]}])"},
        {"/* \"Not\": a \"Name\" */ {\"Key\" /* \"X\" */ : \"V\" // \"Y\": \n, \"Z\": 1}",
         "/* \"Not\": a \"Name\" */ {\"key\" /* \"X\" */ : \"V\" // \"Y\": \n, \"z\": 1}"},
        {R"({".type": ["Param"], ".access": 7, "V": "Kept"})", R"({".type": ["Param"], ".access": 7, "v": "Kept"})"},
        {R"({"Open": "no end)", R"({"open": "no end)"},
        // Escaped letters are lowered as they decode; an escaped backslash is no escape.
        {R"({"N\u0041ME": "V\u0041L", ".acc\u0065ss": "W\u004F", "\\u0041B": 1, "\u00C9": 2})",
         R"({"n\u0061me": "V\u0041L", ".acc\u0065ss": "w\u006f", "\\u0041b": 1, "\u00c9": 2})"},
        {R"({".TYP\u0045": "P\u0041RAM", "\u": "\u00", "X\u004": "Y"})",
         R"({".typ\u0065": "p\u0061ram", "\u": "\u00", "x\u004": "Y"})"},
        {R"({"Unclosed)", R"({"Unclosed)"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        ModelText::LowerNames(text);
        EXPECT_EQ(text, c.lowered);
    }
}

TEST(ModelText, LowerAllLowersEveryLetterAsItDecodes) {
    std::string text = R"({"N\u0041ME": "V\u0041L", "\\u0041B": "\u005A\u005B"} /* \u0041 */)";
    ModelText::LowerAll(text);
    EXPECT_EQ(text, R"({"n\u0061me": "v\u0061l", "\\u0041b": "\u007a\u005b"} /* \u0041 */)");
}

TEST(ModelText, AFifoIsNoFileToReadAndNothingWaitsForIt) {
    zqtest::TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opened for reading the usual way, a FIFO waits for a writer. The reads run beside a
    // deadline of their own: past it the test fails, and writers that open the FIFO and
    // close it again then let a waiting read go, so that it ends instead of hanging.
    std::string text = "kept?";
    Status file = Status::kRead;
    Status whole = Status::kRead;
    std::promise<void> read;
    std::future<void> done = read.get_future();
    std::thread reading([&]() {
        file = ModelText::ReadFile(fifo, text);
        whole = ModelText::ReadWhole(fifo, text);
        read.set_value();
    });
    const bool inTime = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
    }
    reading.join();
    EXPECT_TRUE(inTime) << "a read waited for a writer of the FIFO";
    EXPECT_EQ(file, Status::kMissing);
    EXPECT_EQ(whole, Status::kMissing);
    EXPECT_EQ(text, "");
}

TEST(ModelText, ReadWholeReadsAnyTextUpToTheBound) {
    zqtest::TempDir dir;
    // Fits would refuse its model; as plain text it is read.
    const std::string zeros = Zeros(ModelText::kMaxBytes / 8);
    dir.write("zeros.txt", zeros);
    dir.write("overlong.txt", std::string(ModelText::kMaxBytes + 1, 'x'));
    std::string text;
    EXPECT_EQ(ModelText::ReadWhole(dir / "zeros.txt", text), Status::kRead);
    EXPECT_TRUE(text == zeros);
    EXPECT_EQ(ModelText::ReadWhole(dir / "overlong.txt", text), Status::kTooLarge);
    EXPECT_EQ(text, "");
    EXPECT_EQ(ModelText::ReadWhole(dir / "missing.txt", text), Status::kMissing);
}

}  // namespace
