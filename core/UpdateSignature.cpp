/*
 * Builds and checks detached Ed25519 signatures over a fixed text message that names an update's
 * channel, stamp, package file name and the SHA-256 of the package bytes. Sign and Verify both
 * hash the package with Sha256 and render the message with BuildMessage, which hex-encodes the
 * digest through ToHex, before handing it to libsodium. Both sides must therefore produce
 * byte-identical messages for a signature to check. Each entry point that calls libsodium first
 * runs EnsureSodium, which throws if the library cannot start. FromHex and HexDigit turn hex text
 * back into raw bytes.
 */
#include "UpdateSignature.h"

#include <sodium.h>

#include <stdexcept>

namespace UpdateSignature
{
namespace
{
// Called at the top of every function here that uses libsodium, so callers need no separate setup
// step; a failure surfaces as an exception rather than a return value.
void EnsureSodium()
{
    // sodium_init is idempotent and thread-safe; it returns 1 when already initialised.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

bool FieldFits(std::string_view field)
{
    // The explicit length 3 puts the zero byte into the set; a plain C string literal would end
    // before it. Example: "beta" fits, while "" and "a\nb" do not.
    return !field.empty() && field.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos;
}
}

TSha256 Sha256(std::string_view data)
{
    EnsureSodium();
    TSha256 digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char *>(data.data()), data.size());
    return digest;
}

std::string ToHex(std::string_view bytes)
{
    static const char Digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        // High nibble first: byte 0xA7 gives 'a' then '7'.
        text.push_back(Digits[c >> 4]);
        text.push_back(Digits[c & 15]);
    }
    return text;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string FromHex(std::string_view text)
{
    // An empty result also comes from an empty input or a bad digit, so callers cannot tell these
    // cases apart.
    if (text.size() % 2 != 0)
        return {};
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return {};
        // "7f" gives 7 * 16 + 15 = 127.
        bytes.push_back(static_cast<char>(hi * 16 + lo));
    }
    return bytes;
}

bool BuildMessage(std::string_view channel, std::string_view stamp, std::string_view packageName,
                  const TSha256 &sha256, std::string &message)
{
    if (!FieldFits(channel) || !FieldFits(stamp) || !FieldFits(packageName))
        return false;
    message = "quillmart-update-signature-v1\n";
    message += "channel=";
    message += channel;
    message += "\nstamp=";
    message += stamp;
    message += "\npackage=";
    message += packageName;
    message += "\nsha256=";
    message += ToHex(std::string_view(reinterpret_cast<const char *>(sha256.data()), sha256.size()));
    message += "\n";
    return true;
}

std::string Sign(std::string_view secretKey, std::string_view channel, std::string_view stamp,
                 std::string_view packageName, std::string_view packageData)
{
    EnsureSodium();
    std::string message;
    // The key length is checked before libsodium reads a fixed SecretKeySize bytes from it. If any
    // field is unfit, the result is empty, just as for a wrong key.
    if (secretKey.size() != SecretKeySize || !BuildMessage(channel, stamp, packageName, Sha256(packageData), message))
        return {};
    std::string signature(SignatureSize, '\0');
    // The length output is null because a detached signature always fills SignatureSize bytes.
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(message.data()), message.size(),
                         reinterpret_cast<const unsigned char *>(secretKey.data()));
    return signature;
}

bool Verify(std::string_view publicKey, std::string_view channel, std::string_view stamp,
            std::string_view packageName, std::string_view packageData, std::string_view signature)
{
    EnsureSodium();
    std::string message;
    // A wrong-sized key or signature is rejected before libsodium reads fixed lengths from either.
    if (publicKey.size() != PublicKeySize || signature.size() != SignatureSize
        || !BuildMessage(channel, stamp, packageName, Sha256(packageData), message))
        return false;
    // Only 0 means a match; changing any field or any package byte changes the message and fails
    // here.
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.data()),
                                       reinterpret_cast<const unsigned char *>(message.data()), message.size(),
                                       reinterpret_cast<const unsigned char *>(publicKey.data()))
        == 0;
}

void GenerateKeyPair(std::string &publicKey, std::string &secretKey)
{
    EnsureSodium();
    publicKey.assign(PublicKeySize, '\0');
    secretKey.assign(SecretKeySize, '\0');
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                        reinterpret_cast<unsigned char *>(secretKey.data()));
}
}
