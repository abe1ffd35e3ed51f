// TransferLimits: what every request and download must keep up, so a live but starved
// connection (a server sending a byte a second) is given up and its owner can try again.
#pragma once

namespace engine {

struct TransferLimits {
    // At least this many bytes a second, averaged over any floorSeconds.
    long floorBytesPerSecond = 1024;
    long floorSeconds = 30;
    // A whole transfer of N bytes (the announced length, else what has arrived) is done within
    // deadlineBaseSeconds + N / deadlineBytesPerSecond: a 5 MB archive within about 6 minutes.
    double deadlineBaseSeconds = 60;
    double deadlineBytesPerSecond = 16 * 1024;
};

}  // namespace engine
