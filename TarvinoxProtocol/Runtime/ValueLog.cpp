#include "ValueLog.h"

#include <boost/asio/post.hpp>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "DiskRoom.h"

namespace Tarvinox {

ValueLog::ValueLog(boost::asio::io_context* loop, std::uintmax_t limit)
    : _loop(loop), _limit(limit), _file(std::make_shared<File>()) {}

ValueLog::~ValueLog() {
    _file->Close();
}

void ValueLog::File::Close() {
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
    tried = false;
}

void ValueLog::SetPath(const std::string& path) {
    _file->Close();
    _path = path;
}

bool ValueLog::Ready() {
    if (_path.empty()) return false;
    File& file = *_file;
    if (file.descriptor >= 0) {
        // Removed or renamed away since it was opened: the lines go to a new file of that
        // name, as they would had every line opened it.
        if (FileRotation::IdentityOf(_path) == FileRotation::IdentityOf(file.descriptor)) return true;
        file.Close();
    } else if (file.tried) {
        return false;
    }
    file.descriptor = Open();
    if (_loop == nullptr) return file.descriptor >= 0;
    file.tried = true;
    if (!file.closing) {
        file.closing = true;
        boost::asio::post(*_loop, [shared = _file] {
            shared->closing = false;
            shared->Close();
        });
    }
    return file.descriptor >= 0;
}

int ValueLog::Open() const {
    return ::open(_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
}

std::uint64_t ValueLog::Append(const std::string& line) {
    File& file = *_file;
    if (file.descriptor < 0) return 0;
    // A disk short of room takes no line the log cannot make room for from its own.
    bool rotated = false;
    const std::string& path = _path;
    const bool fits = FileRotation::Prepare(path, line.size(), _limit,
                                            [&path] { return DiskRoom::Device().LogBalance(path); }, rotated);
    if (rotated) {
        // The open descriptor keeps writing to whatever it names: the lines go to the new file.
        ::close(file.descriptor);
        file.descriptor = Open();
    }
    if (!fits || file.descriptor < 0) {
        ++_leftOut;
        return 0;
    }
    const char* next = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(file.descriptor, next, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    if (_loop == nullptr) file.Close();
    const std::uint64_t leftOut = _leftOut;
    _leftOut = 0;
    return leftOut;
}

}  // namespace Tarvinox
