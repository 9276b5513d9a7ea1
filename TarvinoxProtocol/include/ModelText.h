#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class FileRoot;

namespace Tarvinox {

/// The definition text of a parameter model as it comes from a file (a descriptor, a
/// preset): read whole in one read, and weighed before a model is built from it. A model
/// costs the JSON library many times its text (an array of zeros about fifty bytes of
/// memory for each byte), so a text is weighed by what its model would take, and a device
/// builds no model that takes more than kMaxBytes.
class ModelText {
public:
    /// The most a model built from a file may take in memory, and the most its file may
    /// hold: far above a device's descriptor (tens of KiB), and small beside the 128 MiB
    /// above its idle size that the device may grow by, with the text it is read from and
    /// the model it replaces.
    static constexpr std::size_t kMaxBytes = 8u * 1024 * 1024;

    enum class Status {
        kRead,      ///< the text is the file's whole content, and its model fits
        kMissing,   ///< there is no regular file to read there (a FIFO, a folder, nothing)
        kTooLarge,  ///< the file, or the model its text describes, takes more than kMaxBytes
    };

    /// Reads the file at `path` whole into `text`, which it replaces. A file of more than
    /// kMaxBytes is refused before anything is read, and a text whose model would not fit
    /// (Fits) once it is read; `text` is then empty.
    static Status ReadFile(const std::string& path, std::string& text);

    /// Reads the regular file at `path` whole into `text`, which it replaces, as ReadFile
    /// does but without weighing a model: for the device's other text files. The file is
    /// opened without waiting (a FIFO is no regular file and is not read), and one of more
    /// than kMaxBytes is refused before anything is read; `text` is then empty.
    static Status ReadWhole(const std::string& path, std::string& text);

    /// ReadFile and ReadWhole for the file `relative` names beneath `folder` (FileRoot):
    /// for a file a peer or another program can put, or swap a link in the way of. A link
    /// at its own name is not followed, nor one on the way that leads out of `folder`;
    /// the paths above are for the operator's own files.
    static Status ReadFile(const FileRoot& folder, const std::string& relative, std::string& text);
    static Status ReadWhole(const FileRoot& folder, const std::string& relative, std::string& text);
    /// ReadFile for the file `name` (a path's last part, never followed when a link) in the
    /// folder open at `folder`: one a caller located beneath its root already
    /// (FileRoot::Locate), and read there, wherever its path leads meanwhile.
    static Status ReadFileIn(int folder, const std::string& name, std::string& text);

    /// Whether the model built from `text` takes at most kMaxBytes, weighed from the text
    /// alone without building anything: each value, object, array and string (member names
    /// included) at what the JSON library allocates for it; comments and blanks cost
    /// nothing. Any text is weighed the same way, JSON or not, in one pass that stops once
    /// the weight passes kMaxBytes.
    static bool Fits(const std::string& text);

    /// What the model built from `text` takes, weighed as Fits weighs it; the walk stops
    /// once the weight passes `limit`, and a weight above `limit` is returned then.
    static std::uint64_t Weigh(const std::string& text, std::uint64_t limit);

    /// Lower-cases, in place, every member name of `text`, and the values of the ".type"
    /// and ".access" members (the model's own words for kinds and access rules), each
    /// character as the model lower-cases paths; every other value keeps its letters. A
    /// model built from the result finds members by any spelling of their names, as one
    /// built from the wholly lower-cased text does. Names and words are lowered as they
    /// decode: an escaped upper-case letter ("\u0041") becomes the escaped lower-case one.
    static void LowerNames(std::string& text);

    /// Lower-cases every character of `text`, the escaped letters of its strings included,
    /// so that every name and value decodes to lower case.
    static void LowerAll(std::string& text);

private:
    /// ReadWhole's work on the descriptor `file` opened (closed here; -1 when the open
    /// failed).
    static Status ReadOpened(int file, std::string& text);
    /// `read`, or kTooLarge when its text's model would not fit; `text` emptied unless read.
    static Status Weighed(Status read, std::string& text);
};

}  // namespace Tarvinox
