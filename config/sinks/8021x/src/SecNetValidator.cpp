/*
 * Picks the checks that fit the EAP method, runs them up to the first refusal and then tests
 * whether the values can be written at all. Each helper returns true to refuse and logs its reason
 * through fails(), so the || chains stop at the first problem. The rule for quoted texts comes
 * from WpaSupplicantBlock::quotable(), which keeps this check in step with the code that writes
 * the block.
 */
#include "SecNetValidator.h"

#include <string>

#include "ConfigConstants.h"
#include "GlobalUtility.h"
#include "SinkValue.h"
#include "WpaSupplicantBlock.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("SecNetConfigSinkLogger");

// Members written between double quotes.
const char* const kQuotedKeys[] = {"identity",    "password", "ca_cert", "client_cert",
                                   "private_key", "phase1",   "phase2"};

// Returns true in every case, so that a check can read "condition && fails(message)" and yield its
// refusal in one expression.
bool fails(const char* message) {
    logger.zqError("%s", message);
    return true;
}

bool identityMissing(const Json::Value& network) {
    return SinkValue::text(network, "identity").empty() &&
           fails("SecNetConfigSink::validate identity must not be empty");
}

bool passwordMissing(const Json::Value& network) {
    return SinkValue::text(network, "password").empty() &&
           fails("SecNetConfigSink::validate password must not be empty");
}

// Any result other than FOUND counts as missing.
bool fileMissing(const Json::Value& network, const char* key, const char* label,
                 const char* message) {
    return GlobalUtility::checkIfFileExists(SinkValue::text(network, key), label) !=
               GlobalUtility::FOUND &&
           fails(message);
}

bool caMissing(const Json::Value& network, const char* label) {
    return fileMissing(network, "ca_cert", label,
                       "SecNetConfigSink::validate ca_cert does not exist");
}

// The comparison is case sensitive: "MSCHAPv2" passes and "mschapv2" is refused.
bool ttlsPhase2Unsupported(const Json::Value& network) {
    const std::string phase2 = SinkValue::text(network, "phase2");
    if (phase2.empty()) return fails("Phase2 must be specified.");
    if (phase2 != EAP_MD5 && phase2 != PHASE2_PAP && phase2 != PHASE2_MSCHAPV2)
        return fails("ttls phase currently supports MD5, PAP, and MSCHAPv2.");
    return false;
}

// The checks of each value the file holds, beyond what the method needs.
bool unwritable(const Json::Value& network) {
    // key_mgmt is written without quotes, so only this exact text is let through; a line break in
    // it would add a line to the block.
    if (SinkValue::text(network, "key_mgmt") != KEY_MGMT_IEEE8021X)
        return fails("SecNetConfigSink::validate key_mgmt is not supported");
    // All seven members are checked whatever the method, so an MD5 value with a bad phase1 is
    // refused too. An absent member passes, a number in place of a text does not.
    for (const char* key : kQuotedKeys) {
        const Json::Value& member = network[key];
        if (!member.isNull() &&
            !(member.isString() && WpaSupplicantBlock::quotable(member.asString()))) {
            logger.zqError("SecNetConfigSink::validate %s cannot be written", key);
            return true;
        }
    }
    const Json::Value& fragmentSize = network["fragment_size"];
    return !fragmentSize.isNull() && !fragmentSize.isInt() &&
           fails("SecNetConfigSink::validate fragment_size must be an integer");
}

}  // namespace

int SecNetValidator::validate(const Json::Value& network) {
    const std::string eap = SinkValue::text(network, "eap");
    bool refused = false;
    if (eap == EAP_MD5) {
        refused = identityMissing(network) || passwordMissing(network);
    } else if (eap == EAP_TLS) {
        refused = identityMissing(network) || caMissing(network, "CA certificate") ||
                  fileMissing(network, "client_cert", "Client Certificate",
                              "SecNetConfigSink::validate client_cert does not exist");
    } else if (eap == EAP_TTLS) {
        refused = identityMissing(network) || passwordMissing(network) ||
                  caMissing(network, "CA certificate") || ttlsPhase2Unsupported(network);
    } else if (eap == EAP_PEAP) {
        refused = identityMissing(network) || passwordMissing(network) ||
                  caMissing(network, "CA Certificate");
    } else {
        // Passing here leads network() on to configure(), which finds no writer for this eap and
        // fails before the file is written or the supplicant restarted.
        logger.zqError("SecNetConfigSink::validate eap is not supported");
        return 0;
    }
    // unwritable() runs only when the method's own checks have passed.
    return refused || unwritable(network) ? -1 : 0;
}
