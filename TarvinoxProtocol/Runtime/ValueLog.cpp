#include "ValueLog.h"

#include <boost/asio/post.hpp>

#include <filesystem>

#include "DiskRoom.h"

namespace Tarvinox {

ValueLog::ValueLog(boost::asio::io_context* loop, std::uintmax_t limit)
    : _loop(loop), _limit(limit), _file(std::make_shared<File>()) {}

ValueLog::~ValueLog() {
    _file->Close();
}

void ValueLog::File::Close() {
    log.Close();
    tried = false;
}

void ValueLog::SetPath(const std::string& path) {
    _file->Close();
    _path = path;
    const std::filesystem::path named(path);
    _folderName = named.parent_path().string();
    _name = named.filename().string();
    _folder = FileRoot();
    if (!path.empty()) _folder.Hold(_folderName);
}

bool ValueLog::Ready() {
    if (_path.empty()) return false;
    File& file = *_file;
    if (file.log.IsOpen()) {
        // Removed or renamed away since it was opened: the lines go to a new file of that
        // name, as they would had every line opened it.
        if (FileRotation::IdentityOf(_folder.Descriptor(), _name) == file.log.Identity()) return true;
        file.Close();
    } else if (file.tried) {
        return false;
    }
    _folder.Hold(_folderName);
    file.log.Open(_folder.Descriptor(), _name);
    if (_loop == nullptr) return file.log.IsOpen();
    file.tried = true;
    if (!file.closing) {
        file.closing = true;
        boost::asio::post(*_loop, [shared = _file] {
            shared->closing = false;
            shared->Close();
        });
    }
    return file.log.IsOpen();
}

LeftOutLines ValueLog::Append(const std::string& line) {
    if (_path.empty()) return LeftOutLines();
    File& file = *_file;
    LeftOutLines::Outcome outcome = LeftOutLines::Outcome::kWritten;
    if (!Ready()) {
        // Not opened, or not again this turn: a removed folder, or a link, a FIFO or a
        // device at the name.
        outcome = LeftOutLines::OfError(file.log.Error());
    } else {
        // A disk short of room takes no line the log cannot make room for from its own.
        bool rotated = false;
        const std::string& path = _path;
        const bool fits = FileRotation::Prepare(_folder.Descriptor(), _name, line.size(), _limit,
                                                [&path] { return DiskRoom::Device().LogBalance(path); }, rotated);
        // The open file keeps writing to whatever it holds: the lines go to the new file.
        if (rotated) file.log.Open(_folder.Descriptor(), _name);
        if (!fits) {
            outcome = LeftOutLines::Outcome::kNoRoom;
        } else if (!file.log.IsOpen() || !file.log.Append(line)) {
            outcome = LeftOutLines::OfError(file.log.Error());
        }
    }
    if (_loop == nullptr) file.Close();
    if (outcome != LeftOutLines::Outcome::kWritten) {
        _leftOut.Tally(outcome);
        return LeftOutLines();
    }
    const LeftOutLines told = _leftOut;
    _leftOut.Tally(outcome);
    return told;
}

}  // namespace Tarvinox
