/*
 * Runs the openssl command so that tests can take their expected values from it. OpenSslDigest and
 * OpenSslCipher build argument lists and go through RunOpenSsl, which puts the input in a
 * temporary file and reports a failed run; OpenSsl starts the program and hands back its result
 * unchecked. Hex and Pattern make readable text and repeatable test bytes.
 */
#include "OpenSslCommand.h"

#include <gtest/gtest.h>

#include <vector>

#include "Program.h"
#include "TempDir.h"

namespace thorveltest {

namespace {

// Runs openssl with `arguments`; the word "{in}" among them stands for a file holding
// `input`. Returns its standard output.
std::string RunOpenSsl(std::vector<std::string> arguments, const std::string& input) {
    const zqtest::TempDir dir;
    const std::string inputFile = dir.write("input", input);
    for (std::string& argument : arguments) {
        if (argument == "{in}") argument = inputFile;
    }
    const zqtest::ProgramResult result = OpenSsl(arguments);
    if (result.status != 0) {
        // Not fatal, since this function returns a value: callers go on with an empty string and
        // must not take it for a result.
        ADD_FAILURE() << arguments[0] << " " << arguments[1] << " failed (" << result.status
                      << "): " << result.errors;
        return "";
    }
    return result.output;
}

}  // namespace

std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const char byte : bytes) {
        // The cast keeps a byte such as 0x9b from becoming a negative index where char is signed.
        text += kDigits[static_cast<unsigned char>(byte) >> 4];
        text += kDigits[static_cast<unsigned char>(byte) & 15];
    }
    return text;
}

std::string Pattern(size_t count) {
    std::string bytes;
    // 167 is odd, so the sequence takes all 256 byte values before it repeats; it starts 0d, b4,
    // 5b.
    for (size_t i = 0; i < count; ++i) bytes += static_cast<char>((i * 167 + 13) & 0xFF);
    return bytes;
}

std::string OpenSslDigest(const std::string& algorithm, const std::string& message) {
    return RunOpenSsl({"dgst", "-" + algorithm, "-binary", "{in}"}, message);
}

std::string OpenSslCipher(const std::string& cipher, const std::string& key, const std::string& iv,
                          const std::string& input, bool decrypt) {
    // With -nopad the output is as long as the input, which must then be whole blocks for the
    // block modes.
    std::vector<std::string> arguments = {"enc", "-" + cipher, decrypt ? "-d" : "-e", "-nopad", "-K", Hex(key),
                                          "-in", "{in}"};
    if (!iv.empty()) {
        arguments.push_back("-iv");
        arguments.push_back(Hex(iv));
    }
    return RunOpenSsl(arguments, input);
}

zqtest::ProgramResult OpenSsl(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"openssl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return zqtest::runProgram(argv);
}

}  // namespace thorveltest
