#pragma once

#include <cstddef>
#include <functional>
#include <json/value.h>
#include <ostream>
#include <string>
#include <vector>

#include "BadPathException.h"
#include "ChildLists.h"
#include "TarvinoxLoggable.h"

namespace Tarvinox {

/// The device's parameter tree: one JSON document built from a definition text, read and
/// written by '/'-separated paths. Objects whose ".type" is "obj" are folders, those whose
/// ".type" is "param" are parameters with their text in ".value"; string members are
/// attributes. A node's ".access" text limits it by substring: "wo" refuses reads, "c"
/// makes reads answer ".default" and refuses writes, "ro" refuses checked writes and
/// "nsub" writes without notifying. Path pieces are lower-cased before the lookup.
///
/// Refusals are reported by BadPathException and nothing else: a document of any shape is
/// read and written without other exceptions.
class JsonModel : public TarvinoxLoggable {
public:
    /// The exception of a refused path, under the model's own name.
    using BadPathException = Tarvinox::BadPathException;

    /// Called after each notifying write with the path as given to set, the format (may
    /// be null), the stored text and true.
    using ValueChangedCallback =
        std::function<void(const char* path, const char* format, const char* value, bool flag)>;

    static const std::string TypeKey;                  ///< ".type"
    static const std::string ValueKey;                 ///< ".value"
    static const std::string TypeDescriptorObject;     ///< "obj"
    static const std::string TypeDescriptorParameter;  ///< "param"

    /// Kind codes of getType.
    static constexpr int kKindNone = 0;       ///< never listed as a child
    static constexpr int kKindObject = 1;     ///< object descriptor
    static constexpr int kKindParameter = 2;  ///< parameter descriptor
    static constexpr int kKindAttribute = 3;  ///< string member

    /// An empty model: null document, no callback.
    JsonModel();
    /// An empty model, then ParseInputDefinition(definition).
    explicit JsonModel(const std::string& definition);
    virtual ~JsonModel();
    JsonModel(const JsonModel&) = delete;
    JsonModel& operator=(const JsonModel&) = delete;

    /// The text of a parameter: an object's ".value" (empty when absent), a string or a
    /// whole 32-bit number. A constant node answers its ".default". Throws
    /// BadPathException for a write-only node (logged), a path that does not resolve, and
    /// a node or value that has no such text.
    virtual std::string get(const std::string& path) const;
    /// get's text in `out` without an exception: false, `out` unchanged, where get throws
    /// (a write-only node logged as there). A read that may well find nothing, such as a
    /// parameter's access rules, costs no exception.
    virtual bool tryGet(const std::string& path, std::string& out) const;
    /// The length of tryGet's text in `size`, without copying the text and without a log
    /// line; false where tryGet is false. Paths are matched regardless of case.
    bool textSize(const std::string& path, std::size_t& size) const;
    /// Stores `value` as a JSON string: into an object's ".value", or in place of a plain
    /// leaf (no access test, no notification). Throws BadPathException (logged) for a
    /// null or empty node, a constant node and, with `checkReadOnly`, a read-only one.
    /// Accepted writes to objects notify unless the access holds "nsub".
    virtual void set(const std::string& path, const std::string& value, const char* format,
                     bool checkReadOnly);
    /// Adds (or resets) the member named by the decimal `index` under the node at `path`,
    /// as a copy of that node's ".prototype" (null when there is none). False, with
    /// nothing changed, when the path does not resolve or names a node that cannot hold
    /// members.
    virtual bool AddPath(const std::string& path, int index);

    /// Replaces the value-changed callable.
    void setValueChangedCallback(ValueChangedCallback callback);

    /// The node at `path` ("/", "" and "//" name the root). A path that does not resolve
    /// gives a null value owned by the model, fresh on each call.
    Json::Value& valueForPath(const std::string& path);
    const Json::Value& valueForPath(const std::string& path) const;

    /// Kind code of a node: kKindObject, kKindParameter, kKindAttribute or kKindNone.
    int getType(const Json::Value& node) const;
    int getType(const std::string& path) const;

    /// Full paths of every parameter below `path`, depth first in member order,
    /// descending through object descriptors only.
    std::vector<std::string> GetChildren(const std::string& path) const;
    /// Member names below `path` by kind; `recursive` also lists, after each object's
    /// name, what lies below that object. Names beginning with '.' are never listed.
    ChildLists getChildren(const std::string& path, bool recursive) const;

    /// Reads the document from `text` (comments allowed and dropped). A text that does
    /// not parse leaves what the reader made of it. True when the text was one JSON value
    /// with nothing but blanks and comments after it.
    bool ParseInputDefinition(const std::string& text);
    /// Writes the document indented by four spaces; returns `out`.
    std::ostream& stream(std::ostream& out) const;

private:
    /// The node whose text tryGet answers for `path` (the null value for the empty text),
    /// or null where it answers false; `logRefusal` logs a write-only node as get does.
    const Json::Value* TextNode(const std::string& path, bool logRefusal) const;
    void CollectParameters(const Json::Value& node, const std::string& path,
                           std::vector<std::string>& out) const;
    void CollectChildren(const Json::Value& node, const std::string& path, bool recursive,
                         ChildLists& out) const;

    Json::Value _root;                   ///< the document
    Json::Value _notFound;               ///< handed out for paths that do not resolve
    ValueChangedCallback _valueChanged;  ///< empty until set
};

}  // namespace Tarvinox
