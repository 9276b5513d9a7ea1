/*
 * Checks a byte queue of fixed size, 8192 bytes, through its calls and its public fields. The held
 * bytes lie in one piece in `_data`, `_count` of them from `_start` on. The length passed to
 * Append, Emit and PutBack goes in as the number wanted and comes back as the number moved, so the
 * tests set it again before each call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TarvinoxBuffer.h"

namespace {

using Tarvinox::TarvinoxBuffer;

std::string Held(const TarvinoxBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer._data + buffer._start),
                       buffer._count);
}

// The pointer is good only while `text` lives. A temporary made from a literal lasts until the end
// of the full expression, which covers the call it is passed to.
const unsigned char* Bytes(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

TEST(TarvinoxBuffer, AppendTakesWhatFitsAndReportsIt) {
    TarvinoxBuffer buffer;
    const std::vector<unsigned char> source(10000, 'x');
    uint32_t length = 10000;
    // The result points just past the last byte taken, where a caller would go on with the rest.
    EXPECT_EQ(buffer.Append(source.data(), length), source.data() + 8192);
    EXPECT_EQ(length, 8192u);
    EXPECT_EQ(buffer._count, 8192u);
    EXPECT_EQ(buffer.Avail(), 0u);

    length = 10;
    EXPECT_EQ(buffer.Append(source.data(), length), source.data());
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(buffer._count, 8192u);
}

TEST(TarvinoxBuffer, EmitGivesTheOldestBytesAndANullDestinationDiscardsThem) {
    TarvinoxBuffer buffer;
    uint32_t length = 6;
    buffer.Append(Bytes("abcdef"), length);

    unsigned char out[8] = {};
    length = 2;
    EXPECT_EQ(buffer.Emit(out, length), out + 2);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 2), "ab");
    EXPECT_EQ(buffer._start, 2u);

    length = 3;
    EXPECT_EQ(buffer.Emit(nullptr, length), nullptr);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(Held(buffer), "f");

    length = 5;
    EXPECT_EQ(buffer.Emit(out, length), out + 1);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(out[0], 'f');
    // Taking the last byte also moves `_start` back to 0.
    EXPECT_EQ(buffer._count, 0u);
    EXPECT_EQ(buffer._start, 0u);

    length = 5;
    EXPECT_EQ(buffer.Emit(out, length), out);
    EXPECT_EQ(length, 0u);
}

TEST(TarvinoxBuffer, AppendAfterAPartialEmitMovesTheHeldBytesToTheFront) {
    TarvinoxBuffer buffer;
    const std::vector<unsigned char> full(8192, 'a');
    uint32_t length = 8192;
    buffer.Append(full.data(), length);
    length = 8190;
    buffer.Emit(nullptr, length);
    ASSERT_EQ(buffer._start, 8190u);
    // The room in front of `_start` counts as free: 8192 - 2 held = 8190. Using all of it means
    // moving the 2 held bytes down first.
    EXPECT_EQ(buffer.Avail(), 8190u);

    length = 8190;
    buffer.Append(full.data(), length);
    EXPECT_EQ(length, 8190u);
    EXPECT_EQ(buffer._start, 0u);
    EXPECT_EQ(buffer._count, 8192u);
}

TEST(TarvinoxBuffer, PutBackGoesInFrontOfTheHeldBytes) {
    TarvinoxBuffer buffer;
    uint32_t length = 6;
    buffer.Append(Bytes("abcdef"), length);
    length = 3;
    buffer.Emit(nullptr, length);
    length = 2;
    buffer.PutBack(Bytes("XY"), length);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(Held(buffer), "XYdef");

    const std::vector<unsigned char> many(9000, 'm');
    length = 9000;
    buffer.PutBack(many.data(), length);
    // With 5 bytes held, 8187 of the 9000 fit, and the held ones stay at the end.
    EXPECT_EQ(length, 8192u - 5u);
    EXPECT_EQ(buffer._count, 8192u);
    EXPECT_EQ(Held(buffer).substr(8187), "XYdef");
}

TEST(TarvinoxBuffer, InitEmptiesAndClears) {
    TarvinoxBuffer buffer;
    uint32_t length = 3;
    buffer.Append(Bytes("abc"), length);
    buffer.Init();
    EXPECT_EQ(buffer._count, 0u);
    EXPECT_EQ(buffer._start, 0u);
    EXPECT_EQ(buffer._data[0], 0);
    EXPECT_EQ(buffer.Avail(), 8192u);
}

}  // namespace
