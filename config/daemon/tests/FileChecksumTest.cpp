// CRC-32 of bytes and of files, and the files it refuses without waiting on them.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/stat.h>

#include "FileChecksum.h"
#include "ReferenceCrc32.h"
#include "TempDir.h"

namespace {

using zqtest::referenceCrc32;
using zqtest::TempDir;

// Starts from 0, the CRC of no bytes, so one call covers the whole text.
uint32_t crcOf(const std::string& text) {
    return FileChecksum::update(0, text.data(), text.size());
}

// The bytes repeat only every 251 positions, a prime, so blocks of a power-of-two size differ from
// their neighbours and a skipped or repeated one shows. Index 35 gives 248, index 36 wraps from
// 255 to 4.
std::string patterned(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 7 + 3) % 251);
    return text;
}

TEST(FileChecksum, KnownValues) {
    EXPECT_EQ(crcOf(""), 0u);
    EXPECT_EQ(crcOf("a"), 0xE8B7BE43u);
    EXPECT_EQ(crcOf("123456789"), 0xCBF43926u);
    EXPECT_EQ(crcOf("123456789"), 3421780262u);
    EXPECT_EQ(crcOf("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
    // The explicit length keeps the four zero bytes; without it the string would end at the first
    // and be empty.
    EXPECT_EQ(crcOf(std::string("\0\0\0\0", 4)), 0x2144DF1Cu);
}

TEST(FileChecksum, PiecesAddUpToTheWhole) {
    const std::string text = patterned(5000);
    uint32_t crc = 0;
    // Each call continues from the CRC of the one before. 5000 bytes make six pieces of 777 and a
    // last one of 338.
    for (size_t at = 0; at < text.size(); at += 777)
        crc = FileChecksum::update(crc, text.data() + at, std::min<size_t>(777, text.size() - at));
    EXPECT_EQ(crc, crcOf(text));
    EXPECT_EQ(crc, referenceCrc32(text));
}

TEST(FileChecksum, RegularFilesOfAnySize) {
    TempDir dir;
    for (size_t size : {size_t{0}, size_t{9}, FileChecksum::BLOCK_SIZE - 1, FileChecksum::BLOCK_SIZE,
                        FileChecksum::BLOCK_SIZE + 1, size_t{3 * 1024 + 17}, size_t{1 << 20}}) {
        SCOPED_TRACE(size);
        const std::string content = patterned(size);
        // An empty file's CRC is 0, so a start at 0 would hide a result never stored.
        uint32_t crc = 12345;
        std::string why;
        EXPECT_TRUE(FileChecksum::ofFile(dir.write("file", content), crc, why)) << why;
        EXPECT_EQ(crc, referenceCrc32(content));
    }
}

TEST(FileChecksum, RefusesWhatIsNotAReadableRegularFile) {
    TempDir dir;
    const std::string fifo = dir / "fifo";
    // No process writes to this FIFO, so a plain blocking open for reading would wait for good.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir / "link";
    // Reading through this link would never reach an end.
    ASSERT_EQ(symlink("/dev/zero", link.c_str()), 0);
    for (const std::string& path :
         {dir / "missing", dir.path(), fifo, std::string("/dev/null"), link, std::string("")}) {
        SCOPED_TRACE(path);
        const auto started = std::chrono::steady_clock::now();
        // A refusal must leave the caller's value as it was.
        uint32_t crc = 7;
        std::string why;
        EXPECT_FALSE(FileChecksum::ofFile(path, crc, why));
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(crc, 7u);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    }
}

TEST(FileChecksum, FollowsALinkToARegularFile) {
    TempDir dir;
    const std::string target = dir.write("target", "123456789");
    const std::string link = dir / "link";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    uint32_t crc = 0;
    std::string why;
    EXPECT_TRUE(FileChecksum::ofFile(link, crc, why));
    EXPECT_EQ(crc, 3421780262u);
}

}  // namespace
