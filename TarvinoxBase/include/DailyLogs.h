#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "FileRoot.h"
#include "FileRotation.h"

/// The daily files of a log: one a day, named by a folder, a prefix, the day (YYYYMMDD) and
/// a suffix, each with its older copy (FileRotation). Keeps them within a number of earlier
/// days and a total of bytes, removing the days written longest ago first; the day being
/// written, whose files hold the newest lines, always stays, and so does a day whose files
/// were written after the log's clock now: the clock was stepped back (a time server's
/// correction across midnight), and its files hold the newest lines but one day's.
///
/// The folder is read only when a day's file begins: what the earlier days hold is kept as
/// a figure from then on, less what is removed, so that a line costs no walk of the folder
/// however many files it holds.
///
/// The folder that holds the files (the log path, with the folders of a prefix) is held
/// from when the first file begins (FileRoot::Hold), opened anew for another naming. One
/// inside the working directory is taken beneath it whenever it is taken (the first time,
/// while it is missing, once it is removed): a link put there that leads out leads nowhere.
/// Any other is the operator's, opened by its name (a link there followed); once it is
/// removed, only a real folder made again at its place is taken, never a link put there.
/// Its files are listed, weighed, made, rotated and removed through its descriptor, by
/// names without a folder and never through a link at them: another program that swaps the
/// folder, or one on its way, for a link has nothing written, renamed or removed where the
/// link leads.
class DailyLogs {
public:
    /// Defaults of what is kept: earlier days, and bytes of all the files together.
    static constexpr unsigned int kDefaultDays = 7;
    static constexpr std::uintmax_t kDefaultBytes = 64u * 1024 * 1024;

    /// How the files are named: folder ("" for the current one), "/", prefix and
    /// separator (when there is a prefix), the day, separator and suffix (when there is a
    /// suffix). The prefix may name a folder too ("logs/G").
    struct Naming {
        std::string directory;
        std::string prefix;
        std::string separator;
        std::string suffix;
    };

    /// The name of `day`'s file.
    static std::string FileName(const Naming& naming, const std::string& day);
    /// The name of the folder that holds the files ("." for the current one).
    static std::string FolderName(const Naming& naming);
    /// The name of `day`'s file in that folder.
    static std::string NameIn(const Naming& naming, const std::string& day);
    /// Called before each line written to `day`'s file at `now` (the log's clock): when a
    /// file begins (the log's first dated line, then each new day, or another naming), reads
    /// the folder and removes the days other than `day`, written longest ago first, while
    /// more than `days` of them are left or all the files hold more than `bytes`. A day
    /// whose files were written after `now` is never removed. True when a file began.
    bool Begin(const Naming& naming, const std::string& day, unsigned int days, std::uintmax_t bytes,
               std::time_t now);
    /// Removes the files of the earlier day written longest ago that may go; false when
    /// there is none.
    bool RemoveOldest();
    /// For `adding` bytes on a disk where the log may add `balance()` more: removes the
    /// earlier days, oldest first, as far as that makes the bytes fit, and none when even
    /// all of them would not. When another program takes the room a day freed, no more
    /// days go until bytes fit again. Whether the bytes fit now.
    bool MakeRoom(std::size_t adding, const FileRotation::Balance& balance);
    /// What the files of the earlier days that may go hold.
    std::uintmax_t OtherBytes() const { return _otherBytes; }
    /// The folder held for the files of the naming begun last: not open before the first
    /// Begin, or when it could not be opened.
    const FileRoot& Folder() const { return _folder; }

private:
    /// The files of one day.
    struct Day {
        std::string day;
        std::vector<std::string> files;  ///< names in the folder
        std::uintmax_t bytes = 0;
        std::uintmax_t frees = 0;  ///< what removing them frees, at least (FileRotation::Frees)
        std::time_t written = 0;   ///< when the last of them was written
    };
    /// Every day but `day` found in the folder, written longest ago first (the older day
    /// first among days written in the same second); `bytes` gets what all the files hold,
    /// `day`'s included.
    std::vector<Day> OtherDays(const Naming& naming, const std::string& day, std::uintmax_t& bytes) const;
    void Remove(const Day& day) const;

    FileRoot _folder;
    std::string _begun;             ///< the name of the file begun last
    std::vector<Day> _others;       ///< the earlier days that may go, written longest ago first
    std::uintmax_t _otherBytes = 0; ///< what they hold
    bool _freedForOthers = false;   ///< another program took the room the last day removed freed
};
