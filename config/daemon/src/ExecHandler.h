#pragma once

// The work behind the exec command handlers: reset, SSH debug access, log level, export and
// import of the configuration, firmware upgrade, its progress reports and the root-partition
// swap. An ExecHandler holds no state of its own; the handlers make one wherever they need
// it. It reaches the service object and the sink registry only through the hooks of
// callBack, copying the hook it needs when an operation starts. Every operation returns
// ExecStatus::Done or ExecStatus::Failed unless its comment says otherwise; it logs on the
// logger "ExecHandler".

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

#include <json/value.h>

#include "ConfigDocument.h"

class ExecHandler {
public:
    /// Pause between a successful reset and the reboot that ends it.
    static constexpr std::chrono::seconds RESET_REBOOT_PAUSE{5};
    /// Pause between a successful firmware installation and the reboot.
    static constexpr std::chrono::seconds FW_REBOOT_PAUSE{3};
    /// The longest a start waits for SWUpdate to tell its state; past it the start is
    /// refused. SWUpdate answers within milliseconds; on the bus, the start's answer waits
    /// for it on a thread of its own.
    static constexpr std::chrono::seconds FW_STATUS_WAIT{3};
    /// Pause of the progress thread before it connects again after SWUpdate dropped its
    /// connection.
    static constexpr std::chrono::milliseconds FW_PROGRESS_RECONNECT_PAUSE{500};
    /// The longest silence of SWUpdate during an installation; past it the upgrade ends as
    /// failed.
    static constexpr std::chrono::seconds FW_PROGRESS_SILENCE{600};
    /// The longest wait, once SWUpdate reported the end of an installation, for the client
    /// library to be done with it (it is within a second or two); the default of the setting
    /// the upgrade reads.
    static constexpr std::chrono::seconds FW_LIBRARY_END_WAIT{60};
    /// The least time an export takes: the copy runs beside it and is waited for.
    static constexpr std::chrono::seconds EXPORT_PAUSE{1};
    /// Largest configuration file an import reads: as large as a change may be.
    static constexpr size_t IMPORT_MAX_BYTES = ConfigDocument::MAX_TEXT_BYTES;
    /// Where a checked import waits for the initialisation to take it over (readable by its
    /// owner only: it holds a whole document).
    static constexpr const char* IMPORT_STAGING_PATH = "/var/run/corvane-import.json";

    /// Whether the member `path` of the command's inner object holds a string; it is then
    /// copied into `text` when given.
    static bool pathText(const Json::Value& params, const char* path,
                         std::string* text = nullptr);

    /// Marks the reset as under way (StoredDocumentMark), has every sink reset its part,
    /// removes the stored document with every temp copy of it (and, for "factory", empties
    /// the user data folder, hidden entries included) and initialises the daemon again from
    /// what remains. The mark takes the room held for it (StoredDocumentMark::setReset).
    /// Fails before any sink runs when the mark cannot be written; a factory reset that
    /// finds no room for it (none was held) first removes the user data and the copies,
    /// which need no mark, and marks again. A pending factory reset is completed as one,
    /// whichever kind is asked for. Once the reset is marked nothing applies the stored
    /// document again: a step that fails (a sink's reset included) leaves the reset's mark,
    /// and the next start or reset completes it.
    int resetConfigurationData(const Json::Value& params);

    /// Writes `key` as the only authorised SSH key and starts the SSH socket; `response`
    /// tells the outcome.
    int initializeSSH(const std::string& key, std::string& response);
    /// Replaces the authorised key file with exactly `key`, readable by its owner only.
    int writePublicKey(const std::string& key);
    /// Starts the SSH socket unit.
    int enableDropbearSSH();
    /// "reboot" reboots at once; any other mode removes the key and stops the socket, with
    /// `response` telling the outcome.
    int disableDropbearSSH(const std::string& mode, std::string& response);
    /// Removes the authorised key file and stops the SSH socket unit.
    int removeSSHKey();

    /// Sets every logger to the level named by `level` (FATAL, ERROR, WARNING, INFO or
    /// DEBUG, any letter case) and broadcasts the change.
    int setLogLevel(const std::string& level);

    /// Removes the copy of a document that an import cut short left at IMPORT_STAGING_PATH
    /// (a link there goes, what it names stays). For the moments no import runs: the start,
    /// a reset.
    static void removeImportCopy();

    /// Copies the file `path` into the folder of the last inserted USB stick, under the
    /// name getTimeStamp() gives. Fails when no stick is found or `path` cannot be read.
    int getCurrentConfig(const std::string& path);
    /// "BackupConfigFile_", the local time as "%d%b%Y_%H-%M-%S", "_" and `name`.
    std::string getTimeStamp(const std::string& name);

    /// Opens the image named by "startUpgrade" for the upgrade thread. Fails while another
    /// upgrade runs, and for anything but a regular file. launchUpgrade() follows.
    int fwUpgradeThread(const Json::Value& params);
    /// Starts the upgrade thread on the image opened when SWUpdate is idle: true. False when
    /// it is not, or does not answer within FW_STATUS_WAIT; the image is then let go and
    /// the next start may come.
    bool launchUpgrade();
    /// Whether SWUpdate runs as root (its control socket's name is not another user's, and
    /// the peer that answers is root), answers within FW_STATUS_WAIT and reports the idle
    /// state.
    bool isFwUpgradeReady();
    /// Body of the upgrade thread: feeds the image to SWUpdate, waits for the end of the
    /// installation, deletes the image and reboots after a successful installation. Talks
    /// only to a SWUpdate running as root (SwupdateSockets); needs its control socket only.
    int fwupgrade();
    /// Has one progress thread follow SWUpdate's installations; while one runs, it also
    /// follows the installation after the one it is watching instead of a second thread
    /// being started.
    void fwProgressThread();
    /// Body of the progress thread: broadcasts progress until an installation ends or
    /// SWUpdate is gone.
    void progressFirmware();
    /// Selects the other root partition for the next boot: 1 (A) or 2 (B), or
    /// ExecStatus::Failed.
    int swapFirmware();

    /// Guards the state of the progress thread.
    static std::mutex progressMutex;

private:
    /// The tests' way in: they shorten libraryEndWait.
    friend class FirmwareTestSeam;

    /// Follows one installation; false when SWUpdate could not be reached.
    bool followInstallation();

    /// The wait for the client library to end, FW_LIBRARY_END_WAIT unless a test set it;
    /// set only while no upgrade runs.
    static std::chrono::seconds libraryEndWait;
};

/// Copies `source` over `destination` (atomically) and flushes the file systems. Fails, and
/// leaves `destination` alone, when `source` cannot be read.
int writeConfigFile(const std::string& source, const std::string& destination);
