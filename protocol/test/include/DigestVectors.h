#pragma once

#include <vector>

/// The known answers of the digest tests: published messages and their digests.

/// One message of a digest test and its published digest.
struct DigestVector {
    /// The message, or for the one-million "a" message its block of 100 "a".
    const unsigned char* message;
    /// Bytes at `message`.
    unsigned int length;
    /// How often the message bytes are fed: 1, or 10,000 for the one-million "a" message.
    unsigned int repeats;
    /// The digest, of the algorithm's size.
    const unsigned char* digest;
};

/// The algorithms of the digest tests, in test order.
enum class DigestAlgorithm { MD5, SHA1, SHA256, SHA224, SHA512, SHA384 };

/// The messages of the algorithm's test, in test order.
std::vector<DigestVector> DigestVectors(DigestAlgorithm algorithm);
