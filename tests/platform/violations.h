// Records the kernel-rule violations a test provokes instead of aborting on them, for the scope
// of the recorder.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/system.h"

namespace plattest {

// Collects the text of each kernel-rule violation while it lives, by installing its own handler
// and putting the previous one back at the end. It cannot be copied, because the handler holds its
// address.
class ViolationRecorder {
public:
    ViolationRecorder() {
        previous_ = plat::SetViolationHandler([this](std::string_view text) {
            std::lock_guard guard(lock_);
            texts_.emplace_back(text);
        });
    }
    ~ViolationRecorder() { plat::SetViolationHandler(previous_); }
    ViolationRecorder(const ViolationRecorder&) = delete;
    ViolationRecorder& operator=(const ViolationRecorder&) = delete;

    std::vector<std::string> Texts() const {
        // Readers get a copy made under the lock, so Count and Saw can search it while the handler
        // goes on adding texts.
        std::lock_guard guard(lock_);
        return texts_;
    }
    std::size_t Count() const { return Texts().size(); }
    bool Saw(std::string_view part) const {
        for (const std::string& t : Texts()) {
            if (t.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> texts_;
    plat::ViolationHandler previous_;
};

} // namespace plattest
