#pragma once

// Names of the configuration stack's bus, files, folders, shell commands and JSON keys.
// Every unit of the daemon, the client library, the utility library, the sinks and the
// test client includes this header and holds its own copy of each string (internal
// linkage; nothing is exported). A joined constant is built from the constants above it,
// so the order below is part of the contract. This header holds constants only.

#include <string>

// Bus names, data folder and configuration documents.
const std::string DBUS_SERVICE_NAME = "com.velmor.video.ConfigManager";
const std::string DBUS_OBJECT_PATH = "/com/velmor/video/ConfigManager";
const std::string DATA_DIR = "/mnt/data";
const std::string USB_MOUNT_DIR = "/var/run/usb/";
const std::string JSON_CONFIG_DIR = "/etc/json/";
const std::string CURRENT_CONFIG_NAME = "current.json";
const std::string CURRENT_CONFIG_PATH = JSON_CONFIG_DIR + CURRENT_CONFIG_NAME;
const std::string DATA_CURRENT_CONFIG_PATH = DATA_DIR + CURRENT_CONFIG_PATH;
const std::string CURRENT_CONFIG_BEHIND_PATH = CURRENT_CONFIG_PATH + ".behind";
const std::string DEFAULT_CONFIG_PATH = JSON_CONFIG_DIR + "default.json";
const std::string SCHEMA_DIR = JSON_CONFIG_DIR + "schema/";
const std::string CERT_SCHEMA_PATH = SCHEMA_DIR + "certSchema.json";
const std::string MAIN_SCHEMA_PATH = SCHEMA_DIR + "schema.json";
const std::string NET_SCHEMA_PATH = SCHEMA_DIR + "netSchema.json";
const std::string SYSLOG_SCHEMA_PATH = SCHEMA_DIR + "syslogSchema.json";
const std::string VESK_SCHEMA_PATH = SCHEMA_DIR + "veskSchema.json";
const std::string SEC_SCHEMA_PATH = SCHEMA_DIR + "secSchema.json";
const std::string NTP_SCHEMA_PATH = SCHEMA_DIR + "ntpSchema.json";
const std::string DATAMGMT_SCHEMA_PATH = SCHEMA_DIR + "datamgmtSchema.json";

// Request words and shell commands of the data partition.
const std::string CMD_GET = "get";
const std::string CMD_SET = "set";
const std::string CMD_EXEC = "exec";
const std::string CMD_CHECKSUM = "checksum";
const std::string MKDIR_CMD = "/bin/mkdir -p ";
const std::string MKDIR_DATA_JSON_CMD = MKDIR_CMD + DATA_DIR + JSON_CONFIG_DIR;
const std::string RM_DATA_CURRENT_CONFIG_CMD = "/bin/rm -rf " + DATA_DIR + CURRENT_CONFIG_PATH;
const std::string RM_DATA_ETC_CMD = "/bin/rm -rf " + DATA_DIR + "/etc/*";
const std::string RM_DATA_LIB_CMD = "/bin/rm -rf " + DATA_DIR + "/lib/*";
const std::string DATA_LIB_DIR = DATA_DIR + "/lib";
const std::string RM_RF_CMD = "/bin/rm -rf ";
const std::string SSH_AUTHORIZED_KEY_PATH = "/var/run/dropbear/.ssh/authorized_key";
const std::string RM_SSH_KEY_CMD = "/bin/rm -f " + SSH_AUTHORIZED_KEY_PATH;

// Certificates and PEM framing.
const std::string KEY_AUTHORITIES = "authorities";
const std::string KEY_CERTIFICATES = "certificates";
const std::string KEY_PATH = "path";
const std::string CERTS_PATH = "/etc/ssl/certs/";
const std::string CERTS_DIR = "/etc/ssl/certs/";
const std::string CA_BUNDLE_PATH = "/etc/ssl/certs/ca-certificates.crt";
const std::string VESK_CERTS_DIR = CERTS_DIR + "vesk/";
const std::string OTHER_CERTS_DIR = CERTS_DIR + "other/";
const std::string DOT1X_CERTS_DIR = CERTS_DIR + "8021x/";
const std::string DOT1X_PRIVATE_DIR = DOT1X_CERTS_DIR + "private/";
const std::string DOT1X_CLIENT_CERT_PATH = DOT1X_CERTS_DIR + "client.pem";
const std::string DOT1X_CLIENT_KEY_PATH = DOT1X_PRIVATE_DIR + "client.key";
const std::string SYSLOG_CERTS_DIR = CERTS_DIR + "syslog/";
const std::string SYSLOG_CLIENT_CERT_PATH = SYSLOG_CERTS_DIR + "client_c.pem";
const std::string SYSLOG_CLIENT_KEY_PATH = SYSLOG_CERTS_DIR + "private/client_k.pem";
const std::string MKDIR_DATA_CERTS_CMD = MKDIR_CMD + DATA_DIR + CERTS_DIR;
const std::string PEM_BEGIN_PREFIX = "-----BEGIN ";
const std::string PEM_END_PREFIX = "-----END ";
const std::string PEM_DASHES = "-----";
const std::string PEM_LABEL_CERTIFICATE = "CERTIFICATE";
const std::string PEM_LABEL_KEY = "KEY";
const std::string PEM_BEGIN_CERTIFICATE = "-----BEGIN CERTIFICATE-----";
const std::string PEM_END_CERTIFICATE = "-----END CERTIFICATE-----";
const std::string PEM_BEGIN_RSA_PRIVATE_KEY = "-----BEGIN RSA PRIVATE KEY-----";
const std::string PEM_END_RSA_PRIVATE_KEY = "-----END RSA PRIVATE KEY-----";
const std::string PEM_BEGIN_PUBLIC_KEY = "-----BEGIN PUBLIC KEY-----";
const std::string PEM_END_PUBLIC_KEY = "-----END PUBLIC KEY-----";
const std::string PEM_BEGIN_TRUSTED_CERTIFICATE = "-----BEGIN TRUSTED CERTIFICATE-----";
const std::string PEM_END_TRUSTED_CERTIFICATE = "-----END TRUSTED CERTIFICATE-----";
const std::string NEWLINE = "\n";

// 802.1X, firmware and network.
const std::string KEY_NETWORK = "network";
const std::string WPA_SUPPLICANT_CONF_PATH = "/etc/wpa_supplicant.conf";
const std::string KEY_MGMT_IEEE8021X = "IEEE8021X";
const std::string KEY_MGMT_NONE = "NONE";
const std::string WPA_RESTART_CMD = "/bin/systemctl restart wpa_supplicant";
const std::string EAP_MD5 = "MD5";
const std::string EAP_TLS = "TLS";
const std::string EAP_TTLS = "TTLS";
const std::string EAP_PEAP = "PEAP";
const std::string PHASE2_PAP = "PAP";
const std::string PHASE2_MSCHAPV2 = "MSCHAPv2";
const std::string PEAP_LABEL_0 = "peaplabel=0";
const std::string AUTH_MSCHAPV2 = "auth=MSCHAPv2";
const std::string KEY_UPGRADE = "upgrade";
const std::string KEY_FW_UPGRADE_UID = "fwUpgradeUid";
const std::string KEY_NETWORKS = "networks";
const std::string KEY_HOSTNAME = "hostname";
const std::string KEY_SYSTEM_DNS = "systemDns";
const std::string HOSTNAME_LOOPBACK_IP = "127.0.1.1";
const std::string HOSTNAME_FILE = "/etc/hostname";
const std::string INTERFACES_FILE = "/etc/network/interfaces";
const std::string RESOLV_CONF_FILE = "/etc/resolv.conf";
const std::string PROC_NET_ROUTE = "/proc/net/route";
const std::string MKDIR_DATA_NETWORK_CMD = MKDIR_CMD + DATA_DIR + "/etc/network";
const std::string READ_MAC_CMD =
    "/bin/cat /sys/class/net/eth0/address | /usr/bin/tr -d ':' | /usr/bin/tr -d '\n' ";

// Time service.
const std::string CHRONY_DIR = DATA_DIR + "/etc/chrony.d/";
const std::string CHRONY_KEYS_PATH = DATA_DIR + "/etc/chrony.d/chrony.keys";
const std::string CHRONY_CONF_PATH = DATA_DIR + "/etc/chrony.d/chrony.conf";
const std::string MKDIR_CHRONY_CMD = MKDIR_CMD + CHRONY_DIR;
const std::string KEY_KEYS = "keys";
const std::string KEY_SERVER = "server";
const std::string NTP_NUM_6 = "6";
const std::string NTP_NUM_10 = "10";
const std::string NTP_HASH_MD5 = "MD5";
const std::string NTP_HASH_SHA1 = "SHA1";
const std::string NTP_KEY_HEX = "HEX";
const std::string NTP_KEY_ASCII = "ASCII";
const std::string NTP_FAPI_TAG = "<NTPCfg FAPI>";
const std::string OP_ADD = "add";
const std::string OP_DELETE = "delete";
const std::string NTP_MODE_SERVER = "ntpserver";
const std::string NTP_MODE_CLIENT = "ntpclient";
const std::string OP_ADD_2 = "add";
const std::string OP_DELETE_2 = "delete";
const std::string OP_ENABLE = "enable";
const std::string OP_DISABLE = "disable";
const std::string CHRONYC = "chronyc";
const std::string ACCESS_ALLOW = "allow";
const std::string ACCESS_DENY = "deny";
const std::string CHRONYC_SETTIME = "settime";

// Remote logging.
const std::string SYSLOG_NG_DIR = DATA_DIR + "/etc/syslog-ng.d";
const std::string LOGROTATE_DIR = DATA_DIR + "/etc/logrotate.d";
const std::string DATA_LOG_DIR = DATA_DIR + "/log";
const std::string SYSLOG_NG_CONF_PATH = SYSLOG_NG_DIR + "/syslog-ng.conf";
const std::string LOGROTATE_SYSLOG_NG_PATH = LOGROTATE_DIR + "/syslog-ng";
const std::string MKDIR_DATA_LOG_CMD = MKDIR_CMD + DATA_LOG_DIR;
const std::string MKDIR_SYSLOG_DIRS_CMD = MKDIR_CMD + SYSLOG_NG_DIR + " " + LOGROTATE_DIR;
const std::string KEY_DESTINATION = "destination";
const std::string SYSLOG_ANY_ADDRESS = "0.0.0.0";
const std::string SYSLOG_DEFAULT_PORT = "33333";
const std::string SYSLOG_FAPI_TAG = "<SyslogCfgFAPI>";
