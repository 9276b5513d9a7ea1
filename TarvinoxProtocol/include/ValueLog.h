#pragma once

#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "FileRotation.h"

namespace Tarvinox {

/// The value-change log file, one line appended per stored change. Each line reaches the
/// file at once, before the reply to its change can leave. The file stays open until the
/// event loop's turn ends (the lines of one read: every set a peer had in flight) and is
/// closed then, so that one read of many changes opens it once. A file removed meanwhile
/// is opened again, by its name, for the next line; a file that did not open is tried
/// again in the next turn. Without a loop every line opens and closes the file.
///
/// A line that would take the file past `limit` bytes first makes it its older copy, NAME.1
/// (FileRotation): the file and its copy hold the newest lines, the file the newest of all.
/// A line leaves half the disk's reserve free (DiskRoom): on a disk short of room the log
/// rotates sooner when that makes the line fit, never removes or empties the file or its
/// copy, and a line that finds no room is left out and counted.
class ValueLog {
public:
    explicit ValueLog(boost::asio::io_context* loop, std::uintmax_t limit = FileRotation::kDefaultBytes);
    ~ValueLog();
    ValueLog(const ValueLog&) = delete;
    ValueLog& operator=(const ValueLog&) = delete;

    /// Names the file; empty writes none. A file open under the old name is closed.
    void SetPath(const std::string& path);
    const std::string& Path() const { return _path; }
    /// Whether a line can be appended: the file is open, or opens now (created 0666 less
    /// the umask, as an append-mode stream creates it).
    bool Ready();
    /// Appends `line` to the file Ready opened. Returns how many lines were left out for want
    /// of room since the last one written, when this one is written; 0 otherwise.
    std::uint64_t Append(const std::string& line);

private:
    /// Shared with the end of the turn, which may come after this object is gone.
    struct File {
        int descriptor = -1;
        bool tried = false;    ///< this turn tried to open the file
        bool closing = false;  ///< the end of the turn is posted
        void Close();
    };

    /// Opens the file by its name for appending; the descriptor, or -1.
    int Open() const;

    boost::asio::io_context* _loop;
    std::uintmax_t _limit;
    std::string _path;
    std::shared_ptr<File> _file;
    std::uint64_t _leftOut = 0;  ///< lines left out for want of room, not yet told
};

}  // namespace Tarvinox
