#pragma once

// A fresh temporary directory for one test, removed with everything in it afterwards.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class TempDirTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string base = std::filesystem::temp_directory_path() / "zqtest.XXXXXX";
        std::string pattern = base;
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _dir = pattern;
    }

    void TearDown() override { std::filesystem::remove_all(_dir); }

    /// The temp dir, or a path inside it.
    std::string path(const std::string& name = "") const {
        return name.empty() ? _dir : _dir + "/" + name;
    }

    static void writeFile(const std::string& file, const std::string& content) {
        std::ofstream out(file, std::ios::binary);
        out << content;
    }

    static std::string readFile(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static bool exists(const std::string& file) {
        std::error_code ignored;
        return std::filesystem::exists(std::filesystem::symlink_status(file, ignored));
    }

private:
    std::string _dir;
};
