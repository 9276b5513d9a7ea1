#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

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
        {R"({"Unclosed)", R"({"Unclosed)"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        ModelText::LowerNames(text);
        EXPECT_EQ(text, c.lowered);
    }
}

}  // namespace
