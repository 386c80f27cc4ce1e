#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

class Ch347Frames;
class UsbBulkPipe;
class UsbErrors;

// One round trip of CH347 frames: each frame an OUT transfer, an IN transfer for each answer
// frame, as many under way each way as the pipe queues, until all are done. An answer frame
// ends its IN transfer (it is shorter than a packet), and a read may come in frames of any size
// up to a packet: no more IN transfers are started than the fewest frames the rest can take.
class Ch347Exchange {
public:
    // The data answered, in order; throws UsbError when the device is silent past timeout,
    // refuses a frame, or answers other than the frames ask.
    static std::vector<uint8_t> run(UsbBulkPipe &pipe, const UsbErrors &errors, const Ch347Frames &frames,
                                    std::chrono::milliseconds timeout);
};
