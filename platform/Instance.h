#pragma once

// Single-instance blocks and the wake channel. Plain C++ without Qt, because the launcher uses
// them as well as the library.

#include <string>

namespace Instance
{

// A named per-user block holding one short text. It exists only while a process holds it: the
// hold is a lock the kernel drops when the holder ends, however it ends, so a text can never
// outlive the process that wrote it.
class TNamedBlock
{
public:
    enum class TCreateResult
    {
        Created,       // this process holds the block now; its text is empty
        HeldElsewhere, // another live process holds it
        Unavailable    // the block cannot be made at all (no private folder, no rights)
    };

    explicit TNamedBlock(std::string name);
    ~TNamedBlock();
    TNamedBlock(const TNamedBlock &) = delete;
    TNamedBlock &operator=(const TNamedBlock &) = delete;

    // Creates the block exclusively: of several processes trying at once exactly one gets Created.
    TCreateResult CreateExclusive();
    // Replaces the text (stored zero-terminated); only while held.
    bool WriteText(const std::string &text);
    bool IsHeld() const { return FFile >= 0; }
    // Empties and releases the block.
    void Close();

    // The text of a block held by another process. Empty when nobody holds it, or when its
    // holder has not finished writing (a text without its terminating zero is not yet a text).
    static std::string ReadText(const std::string &name);

private:
    std::string FName;
    int FFile = -1;
};

// The per-user folder of the blocks: $XDG_RUNTIME_DIR/quillmart, else /tmp/quillmart-<uid>.
// Empty when neither can be made private to this user.
std::string BlockFolder();

// A block text as the number of a wake channel: decimal digits only, positive, fits in a long.
// Returns 0 for anything else (empty, signs, blanks, letters, overflow).
long ParseChannelNumber(const std::string &text);

// Posts one wake request to the channel with that number and does not wait for an answer.
// False when nothing listens there.
bool SendWake(long number);

// The receiving end of the wake channel, owned by the running client.
class TWakeReceiver
{
public:
    TWakeReceiver();
    ~TWakeReceiver();
    TWakeReceiver(const TWakeReceiver &) = delete;
    TWakeReceiver &operator=(const TWakeReceiver &) = delete;

    bool IsOpen() const { return FSocket >= 0; }
    // The number to publish; 0 when the channel could not be opened.
    long Number() const { return FNumber; }
    // Becomes readable when a request is waiting; for the event loop.
    int Descriptor() const { return FSocket; }
    // Reads every waiting request without blocking and returns how many were wake requests
    // from this same user; anything else is dropped.
    int TakeWakes();

private:
    int FSocket = -1;
    long FNumber = 0;
};

}
