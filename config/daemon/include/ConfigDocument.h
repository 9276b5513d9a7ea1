#pragma once

// The configuration document: one JSON object holding "version" and, under
// "configManager"/"sinks", one entry per sink with its plug-in "filename", its "type" and
// its stored "data". The daemon keeps it in memory as a Json::Value; these helpers read,
// write and take it apart without ever throwing on a document of the wrong shape.

#include <cstddef>
#include <string>
#include <vector>

#include <json/value.h>

#include "FileReader.h"

class ConfigDocument {
public:
    ConfigDocument() = delete;

    static constexpr const char* KEY_VERSION = "version";
    static constexpr const char* KEY_CONFIG_MANAGER = "configManager";
    static constexpr const char* KEY_SINKS = "sinks";
    static constexpr const char* KEY_FILENAME = "filename";
    static constexpr const char* KEY_TYPE = "type";
    static constexpr const char* KEY_DATA = "data";

    /// The largest text a bus peer or an imported file may hand in: many times the size of
    /// any real document, small enough that no text costs the daemon much.
    static constexpr size_t MAX_TEXT_BYTES = 1024 * 1024;
    /// The deepest nesting of arrays and objects such a text may hold: real changes and
    /// documents nest less than half as deep. It bounds what writing the text out costs.
    static constexpr unsigned MAX_TEXT_DEPTH = 32;
    /// The most values (arrays, objects, and the elements and members in them) such a text
    /// may hold: a document whose every list is as long as the sinks' schemas allow holds
    /// fewer. Reading and copying each value costs the daemon far more than its bytes do.
    static constexpr size_t MAX_TEXT_VALUES = 20000;
    /// The largest stored document start-up reads.
    static constexpr size_t MAX_READ_BYTES = FileReader::DEFAULT_MAX_BYTES;
    /// The largest stored document a change may leave behind: a quarter of what start-up
    /// reads, which leaves room for what a sink adds to the data it applies (the fields the
    /// certificate sink reads out of each certificate) and for any change of at most
    /// MAX_TEXT_BYTES on top.
    static constexpr size_t MAX_STORED_BYTES = MAX_READ_BYTES / 4;

    /// What parseRequest() found.
    enum class RequestResult {
        Parsed,    ///< one JSON value, every string whole
        TooLarge,  ///< longer than MAX_TEXT_BYTES, or more than MAX_TEXT_VALUES values;
                   ///< not parsed
        NotJson,   ///< not exactly one JSON value (trailing text included), or nested
                   ///< deeper than MAX_TEXT_DEPTH
        HoldsNul,  ///< a string or member name holds a NUL character
    };

    /// What load() found.
    enum class LoadResult {
        Loaded,      ///< the file parsed
        Unreadable,  ///< the file cannot be read
        NotRegular,  ///< a folder, a FIFO or anything else but a regular file; not read
        TooLarge,    ///< the file holds more than MAX_READ_BYTES
        NotJson,     ///< the file does not parse
    };

    /// One sink entry; a "type" or "filename" that is not text reads as empty.
    struct SinkEntry {
        std::string name;
        std::string type;
        std::string filename;
    };

    /// Parses `text` with the JSON library's default reader settings. False when it does
    /// not parse, with the reader's explanation in `errors` and `document` unchanged.
    static bool parse(const std::string& text, Json::Value& document, std::string& errors);
    /// Parses a text from outside (a change, a query, an imported file) strictly: at most
    /// MAX_TEXT_BYTES holding at most MAX_TEXT_VALUES values, exactly one JSON value with
    /// nothing but white space around it, nested at most MAX_TEXT_DEPTH deep, and no NUL
    /// character in any string or member name.
    /// `document` changes only when Parsed; otherwise `errors` tells why.
    static RequestResult parseRequest(const std::string& text, Json::Value& document,
                                      std::string& errors);
    /// Reads and parses the file at `path`; `document` changes only when Loaded.
    static LoadResult load(const std::string& path, Json::Value& document, std::string& errors);
    /// The document in the JSON library's styled form.
    static std::string styledText(const Json::Value& document);
    /// `value` written without any white space: the cheapest text of it to check.
    static std::string compactText(const Json::Value& value);
    /// Replaces the file at `path` with the styled text, atomically. The document holds
    /// keys and passwords, so the file is readable by its owner only. False when it could
    /// not be written (the file is then as it was).
    static bool write(const std::string& path, const Json::Value& document);
    /// write() of a document's styled text that the caller made already.
    static bool writeText(const std::string& path, const std::string& styledText);

    /// The "version" text, empty when the document has none.
    static std::string version(const Json::Value& document);
    /// The entries of "configManager"/"sinks" in name order; none when the document does
    /// not have that object.
    static std::vector<SinkEntry> sinkEntries(const Json::Value& document);
    /// Whether the document has an entry (an object) for the sink `name`.
    static bool hasSinkEntry(const Json::Value& document, const std::string& name);
    /// The stored "data" of the sink `name`, or null when the document does not hold it.
    static const Json::Value* sinkData(const Json::Value& document, const std::string& name);
    /// The first few of `names`, each cut short, joined by ", " and followed by ", ..." when
    /// there are more: how a log line names sinks, however many a caller sent.
    static std::string someNames(const std::vector<std::string>& names);
    /// The place of the sink's stored "data", created as null (with the members above it)
    /// when missing. Null, with the document unchanged, when the document or a member on
    /// the way is neither missing nor an object, or the data is neither null nor an object.
    static Json::Value* sinkDataSlot(Json::Value& document, const std::string& name);
};
