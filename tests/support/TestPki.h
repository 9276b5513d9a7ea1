#pragma once

// Keys and certificates made at test time with the openssl command, in a temp folder.
// Header only; the test program links libkarvo (or carries the daemon core) for
// CommandRunner and FileReader.

#include <stdexcept>
#include <string>
#include <vector>

#include "CommandRunner.h"
#include "FileReader.h"
#include "TempDir.h"

namespace zqtest {

class TestPki {
public:
    /// A new P-256 private key (PKCS#8 PEM) in the file `name`; returns its text.
    std::string makeKey(const std::string& name) {
        run({"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256",
             "-out", _dir / name});
        return read(name);
    }

    /// A self-signed certificate of the key in `keyName` for `subject`, valid for `days`
    /// days, in the file `name`; returns its text (OpenSSL's own PEM form).
    std::string selfSigned(const std::string& name, const std::string& keyName,
                           const std::string& subject, int days = 30) {
        run({"openssl", "req", "-x509", "-new", "-key", _dir / keyName, "-subj", subject, "-days",
             std::to_string(days), "-out", _dir / name});
        return read(name);
    }

    /// A certificate of the key in `keyName` for `subject`, signed by the certificate
    /// `caName` with its key `caKeyName`, in the file `name`; returns its text.
    std::string issued(const std::string& name, const std::string& keyName,
                       const std::string& subject, const std::string& caName,
                       const std::string& caKeyName) {
        run({"openssl", "req", "-new", "-key", _dir / keyName, "-subj", subject, "-out",
             _dir / (name + ".csr")});
        run({"openssl", "x509", "-req", "-in", _dir / (name + ".csr"), "-CA", _dir / caName,
             "-CAkey", _dir / caKeyName, "-set_serial", "7", "-days", "10", "-out", _dir / name});
        return read(name);
    }

    /// The key in `keyName` protected by a pass phrase; returns its text.
    std::string encryptedKey(const std::string& name, const std::string& keyName) {
        run({"openssl", "pkey", "-in", _dir / keyName, "-aes128", "-passout", "pass:secret", "-out",
             _dir / name});
        return read(name);
    }

    /// What `openssl x509 -noout <option>` prints about the (first) certificate in the file
    /// `name` (or the absolute path `name`), without the label before "=" and the final
    /// line feed (e.g. "-subject", "-startdate", "-hash").
    std::string field(const std::string& name, const std::string& option) {
        const std::string path = name.rfind('/', 0) == 0 ? name : _dir / name;
        const std::string text =
            run({"openssl", "x509", "-in", path, "-noout", option, "-nameopt", "compat"});
        const size_t equals = text.find('=');
        const std::string value =
            equals == std::string::npos || option == "-hash" ? text : text.substr(equals + 1);
        return value.substr(0, value.find('\n'));
    }

    const std::string& folder() const { return _dir.path(); }

private:
    std::string read(const std::string& name) {
        std::string text;
        if (!FileReader::read(_dir / name, text)) throw std::runtime_error("cannot read " + name);
        return text;
    }
    std::string run(const std::vector<std::string>& argv) {
        std::string output;
        if (CommandRunner::run(argv, output) != 0)
            throw std::runtime_error("openssl failed: " + argv[1]);
        return output;
    }

    TempDir _dir;
};

}  // namespace zqtest
