#pragma once

// Common base of the sink plug-ins: two tables of property handlers, the dispatch of a
// change member by member, queries through the same tables, and the schema check of a
// change. Every plug-in carries its own copy (it links the static library
// config_sink_base); the daemon never links it.

#include <map>
#include <string>
#include <vector>

#include "AtomicFileWriter.h"
#include "IConfigSink.h"
#include "PropertyHandler.h"
#include "SinkStatus.h"

class CZqLogger;

class BaseConfigSink : public IConfigSink {
public:
    /// Keeps both pointers (the texts must outlive the sink: plug-ins pass literals) and
    /// sets the logger "BaseConfigSinkLogger" to warning level.
    BaseConfigSink(const char* name, const char* version);
    ~BaseConfigSink() override;
    BaseConfigSink(const BaseConfigSink&) = delete;
    BaseConfigSink& operator=(const BaseConfigSink&) = delete;

    /// Creates the sink's folders (m_folders) and removes the temp files a writer killed
    /// half-way left in them and of its files elsewhere (m_files), of any process (the sink
    /// writes only on the thread that prepares it): 0, or SinkStatus::Failed when a folder
    /// could not be made.
    int preInitialize() override;
    /// Logs " *** <class>::initialize fired ***" and fills the handler tables: 0, or
    /// SinkStatus::Omitted when the sink has no handlers (it had nothing to set up).
    int initialize() override;
    /// SinkStatus::Omitted.
    int exportConfig(Json::Value& data) override;
    /// SinkStatus::Omitted: the sink leaves nothing to remove.
    int resetConfig() override;
    /// Checks `text` against the file at getSchemaPath(): 0 valid, -1 otherwise (missing or
    /// broken schema, text that is not JSON, or a violation), each reason logged.
    int validateConfig(const char* text) override;
    /// Hands each member of `change` to its property handler with `stored`; members without
    /// a handler are logged and removed from `change`. A change that is not an object runs
    /// no handler. Always 0: a failing handler is logged and the other members go on.
    int processConfig(Json::Value& change, Json::Value& stored) override;
    /// The virtual-property handler of `member`, or SinkStatus::UnknownKey.
    int vGet(Json::Value& stored, const char* member, Json::Value& out) override;
    /// The property handler of `member`, or SinkStatus::UnknownKey.
    int get(Json::Value& stored, const char* member, Json::Value& out) override;

    const char* getName() const override;
    const char* getSchemaPath() const override;
    const char* getVersion() const override;

    /// Replaces the file at `path` by `text`, atomically: true; false when it could not be
    /// written (the file is then as it was), logged on `log` as "<tag> Empty file name
    /// directive" or "<tag> Can't open file <path>".
    static bool writeTextFile(CZqLogger& log, const char* tag, const std::string& text,
                              const std::string& path, FileAccess access = FileAccess::Keep);

protected:
    using HandlerTable = std::map<std::string, PropertyHandler>;

    const char* m_name;
    const char* m_version;
    /// Set by the derived constructor to the text of the sink's schema constant.
    const char* m_schemaPath = nullptr;
    /// Folders the sink writes into, made by preInitialize; set by the derived constructor.
    std::vector<std::string> m_folders;
    /// Files the sink writes in folders of other owners (/etc), whose temp files
    /// preInitialize removes; set by the derived constructor.
    std::vector<std::string> m_files;
    /// Handlers of the domain's properties, by member name.
    HandlerTable m_properties;
    /// Handlers of the domain's virtual (live) properties, by member name.
    HandlerTable m_virtualProperties;

private:
    int query(const HandlerTable& table, Json::Value& stored, const char* member,
              Json::Value& out, const char* missingFormat, const char* queryFormat);
};
