#pragma once

// USB stick lookup under one mount folder: each stick is mounted in a folder of its own
// there, and a symbolic link there is no stick. GlobalUtility uses USB_MOUNT_DIR; tests
// point it at a folder of their own.

#include <string>

class UsbStickFinder {
public:
    /// `mountDir` ends with "/".
    explicit UsbStickFinder(std::string mountDir);

    /// Folder of the most recently inserted stick (no trailing slash), or an empty text.
    std::string lastInserted() const;
    /// GlobalUtility::checkIfUsbFileExists for this mount folder.
    bool findFile(std::string& name) const;

private:
    std::string _mountDir;
};
