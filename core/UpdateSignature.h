#pragma once

// The message an update package's detached Ed25519 signature covers. It binds the update
// channel, the data stamp of the listing that offers the package, the package's file name and
// the SHA-256 of its bytes, so that a package signed for one channel or stamp cannot be replayed
// under another. Plain C++ and libsodium only: the board server signs with it and the client
// verifies with the very same code.
//
// Message (UTF-8, each line ended by one line feed, no other whitespace):
//   quillmart-update-signature-v1
//   channel=<channel>
//   stamp=<new data stamp of the listing>
//   package=<package file name>
//   sha256=<64 lower-case hexadecimal digits>
// The signature file is the 64 raw bytes of crypto_sign_detached over that message.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace UpdateSignature
{
constexpr size_t PublicKeySize = 32;
constexpr size_t SecretKeySize = 64;
constexpr size_t SignatureSize = 64;

using TSha256 = std::array<std::uint8_t, 32>;

TSha256 Sha256(std::string_view data);
std::string ToHex(std::string_view bytes);
// Empty result when text is not an even-length run of hexadecimal digits.
std::string FromHex(std::string_view text);
// 0 to 15 for a hexadecimal digit of either case, -1 for anything else.
int HexDigit(char c);

// The fields may not contain a line feed, a carriage return or a zero byte, and none may be
// empty: such a message could be read in two ways. Returns false when a field is unfit.
bool BuildMessage(std::string_view channel, std::string_view stamp, std::string_view packageName,
                  const TSha256 &sha256, std::string &message);

// Signature over the message for the package bytes; empty when a field is unfit or the key is
// not SecretKeySize bytes.
std::string Sign(std::string_view secretKey, std::string_view channel, std::string_view stamp,
                 std::string_view packageName, std::string_view packageData);

// True only when signature is a valid signature of publicKey over the message for exactly
// these values and bytes.
bool Verify(std::string_view publicKey, std::string_view channel, std::string_view stamp,
            std::string_view packageName, std::string_view packageData, std::string_view signature);

// A fresh key pair (raw bytes).
void GenerateKeyPair(std::string &publicKey, std::string &secretKey);
}
