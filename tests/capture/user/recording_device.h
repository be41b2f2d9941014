// A scripted kernel device for kvxcap32's tests: a test driver image whose device records every
// control request (code, input bytes, output room) and answers as the test's handler says: at
// once with a status and output bytes, or by pending the request until the test completes it.
// It stands in for kvxi2c when a test must see the client's requests one by one or make a chosen
// one fail, and for kvxcap when a test must decide when each stream request completes.
//
// Pending requests carry a cancel routine; IRP_MJ_CLEANUP completes those of its file as
// cancelled, as a real driver does. One recording device exists at a time.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ntddk/ntddk.h"

namespace kvxtest {

struct RecordedRequest {
    ULONG code = 0;
    std::vector<BYTE> input;
    ULONG outputLength = 0;
};

struct Answer {
    bool pend = false;
    NTSTATUS status = STATUS_SUCCESS;
    std::vector<BYTE> output; // copied to the reply (at most the output room)
};

class RecordingDevice {
public:
    // Registers the image `image`; its DriverEntry creates "\Device\<device>" with the link
    // "\DosDevices\<link>" (exclusive when `exclusive`). Resets the record and the handler.
    static void Register(const std::u16string& image, const std::u16string& device,
                         const std::u16string& link, bool exclusive = false);
    // The handler decides every control request from now on (default: success, no output).
    static void SetHandler(std::function<Answer(const RecordedRequest&)> handler);

    static std::vector<RecordedRequest> Requests();
    static std::vector<ULONG> Codes();
    static void ClearRequests();

    // Requests pending now, oldest first, and completion of one of them (by its place in that
    // list) with a status and output bytes; false when there is no such request.
    static std::vector<RecordedRequest> Pending();
    static bool Complete(std::size_t index, NTSTATUS status, const std::vector<BYTE>& output = {});
    // Waits (real time, up to 10 s) until at least `count` requests are pending.
    static bool WaitPending(std::size_t count);
};

} // namespace kvxtest
