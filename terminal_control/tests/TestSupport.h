// What the control's tests share: a clock that records sleeps and lets the simulators answer in
// their place, and checks that no descriptor of a port is left behind.
#pragma once

#include "brovo/Brovo_OCX.h"
#include "sim/PtyDevice.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace brovo::test {

// Records every sleep of the control instead of sleeping. Each sleep first lets the attached
// simulators read and answer everything sent so far, so that a reply is on the line when the
// control looks, as a prompt device's would be after a real wait; a fault that makes a reply
// late keeps it off the line all the same. Timing can then be checked exactly, whatever the
// machine's load.
class TestClock : public Clock {
public:
    void attach(sim::PtyDevice& device) {
        std::lock_guard<std::mutex> lock(mutex_);
        devices_.push_back(&device);
    }
    void sleepMs(int32_t milliseconds) override {
        std::vector<sim::PtyDevice*> devices;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            sleeps_.push_back(milliseconds);
            devices = devices_;
        }
        for (sim::PtyDevice* device : devices)
            device->settle();
    }
    LocalTime now() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return now_;
    }
    void setNow(const LocalTime& now) {
        std::lock_guard<std::mutex> lock(mutex_);
        now_ = now;
    }
    std::vector<int32_t> sleeps() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return sleeps_;
    }
    void clearSleeps() {
        std::lock_guard<std::mutex> lock(mutex_);
        sleeps_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<sim::PtyDevice*> devices_;
    std::vector<int32_t> sleeps_;
    LocalTime now_;
};

// How many descriptors of this process are open on the device.
int descriptorsOpenOn(const std::string& path);
// Whether an exclusive lock on the device can be taken now.
bool lineUnlocked(const std::string& path);
// The port is closed: the simulator's own descriptor is the only one, and no lock is held.
inline bool portClosed(const std::string& path) {
    return descriptorsOpenOn(path) == 1 && lineUnlocked(path);
}

} // namespace brovo::test
