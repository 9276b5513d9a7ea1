#pragma once

// The handlers of the exec command words, entered in the command table by
// Execs::mapCommandToFunction.

#include <string>

#include <json/value.h>

/// "ssh_debug": "start" installs the public key; "stop" removes it.
int ssh_enable(Json::Value command, std::string& response);
/// "reset_device": "default" or "factory".
int reset_device(Json::Value command, std::string& response);
/// "log_level": "level" with the level name.
int log_level(Json::Value command, std::string& response);
/// "fw_upgrade": "startUpgrade", "swap" or "fwUpgradeProgress".
int fw_upgrade(Json::Value command, std::string& response);
/// "import_config": "config" with the file to import.
int import_config(Json::Value command, std::string& response);
/// "export_config": "current".
int export_config(Json::Value command, std::string& response);
