#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// The daily files of a log: one a day, named by a folder, a prefix, the day (YYYYMMDD) and
/// a suffix, each with its older copy (FileRotation). Keeps them within a number of earlier
/// days and a total of bytes, removing the oldest days first; the day being written, whose
/// files hold the newest lines, always stays.
class DailyLogs {
public:
    /// Defaults of what is kept: earlier days, and bytes of all the files together.
    static constexpr unsigned int kDefaultDays = 7;
    static constexpr std::uintmax_t kDefaultBytes = 64u * 1024 * 1024;

    /// How the files are named: folder ("" for the current one), "/", prefix and
    /// separator (when there is a prefix), the day, separator and suffix (when there is a
    /// suffix).
    struct Naming {
        std::string directory;
        std::string prefix;
        std::string separator;
        std::string suffix;
    };

    /// The name of `day`'s file.
    static std::string FileName(const Naming& naming, const std::string& day);
    /// Called before each line written to `day`'s file: when a file begins (the log's first
    /// dated line, then each new day), removes the days other than `day`, oldest first,
    /// while more than `days` of them are left or all the files hold more than `bytes`. True
    /// when a file began.
    bool Begin(const Naming& naming, const std::string& day, unsigned int days, std::uintmax_t bytes);
    /// Removes the files of the oldest day other than `day`, for a disk short of room; false
    /// when there is none.
    static bool RemoveOldest(const Naming& naming, const std::string& day);
    /// What the files of the days other than `day` hold: room for `day`'s lines on a disk
    /// short of it, as they go first.
    static std::uintmax_t OtherBytes(const Naming& naming, const std::string& day);

private:
    /// The files of one day.
    struct Day {
        std::string day;
        std::vector<std::string> files;
        std::uintmax_t bytes = 0;
    };
    /// Every day but `day` found in the folder, oldest first (days after `day`, which a
    /// clock set back leaves, last); `bytes` gets what all the files hold, `day`'s included.
    static std::vector<Day> OtherDays(const Naming& naming, const std::string& day, std::uintmax_t& bytes);
    static void Remove(const Day& day);

    std::string _begun;  ///< the name of the file begun last
};
