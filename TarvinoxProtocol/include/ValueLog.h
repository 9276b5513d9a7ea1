#pragma once

#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "FileRoot.h"
#include "FileRotation.h"
#include "LeftOutLines.h"
#include "LogFile.h"

namespace Tarvinox {

/// The value-change log file, one line appended per stored change. Each line reaches the
/// file at once, before the reply to its change can leave. The file stays open until the
/// event loop's turn ends (the lines of one read: every set a peer had in flight) and is
/// closed then, so that one read of many changes opens it once. A file removed meanwhile
/// is opened again, by its name, for the next line; a file that did not open is tried
/// again in the next turn. Without a loop every line opens and closes the file. Only a
/// regular file is opened (LogFile): a link, a FIFO or a device at the name is left as it
/// is. The file's folder is held from when the path is set (FileRoot::Hold): a path inside
/// the working directory (relative, never going up) is taken beneath the working directory,
/// and so again while it is missing or once its folder was removed; any other is the
/// operator's, opened by its name, and once removed taken again only as a real folder made
/// at its place. The file is opened, made and rotated through the folder's descriptor, so
/// that another program that swaps the folder for a link has no line written or file
/// renamed where the link leads.
///
/// A line that would take the file past `limit` bytes first makes it its older copy, NAME.1
/// (FileRotation): the file and its copy hold the newest lines, the file the newest of all.
/// A line leaves half the disk's reserve free (DiskRoom): on a disk short of room the log
/// rotates sooner when that makes the line fit, never removes or empties the file or its
/// copy, and a line that finds no room is left out. Every line left out is counted, by
/// cause, whatever kept it out.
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
    /// Appends `line` to the file, opened when it is not (created 0666 less the umask), when
    /// a path is set. When it is written, the lines left out since the last one written
    /// (LeftOutLines::Texts tells of them), which are forgotten; otherwise nothing, and the
    /// line is counted among them.
    LeftOutLines Append(const std::string& line);

private:
    /// Shared with the end of the turn, which may come after this object is gone.
    struct File {
        LogFile log;
        bool tried = false;    ///< this turn tried to open the file
        bool closing = false;  ///< the end of the turn is posted
        void Close();
    };

    boost::asio::io_context* _loop;
    std::uintmax_t _limit;
    std::string _path;
    std::string _folderName;  ///< the name of the file's folder, as the path gives it
    std::string _name;        ///< the file's name in it
    FileRoot _folder;
    std::shared_ptr<File> _file;
    LeftOutLines _leftOut;  ///< lines left out, not yet told
};

}  // namespace Tarvinox
