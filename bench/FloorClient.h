#pragma once

#include <QString>

#include <cstdint>

// The least any program can spend on an exchange over a given link: a plain
// blocking client that writes one frame, sleeps in poll() and reads the
// nine reply bytes, with no event loop and no second thread. Our exchange
// is measured against it on the same link in the same run.
class TFloorClient
{
public:
    explicit TFloorClient(const QString& device);  // throws std::runtime_error
    ~TFloorClient();
    TFloorClient(const TFloorClient&) = delete;
    TFloorClient& operator=(const TFloorClient&) = delete;

    // One get-parameter exchange; throws when no full reply comes in time.
    void Get(std::uint8_t parameter);

private:
    int FFd = -1;
};
