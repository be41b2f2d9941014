// The data a user-mode module keeps per process when that data owns resources (objects with
// destructors, handles): one record per simulated process, made at its first use there and
// dropped when the module forgets it (at its process detach), outside the table's lock so the
// record's destructor may call the platform. A record of plain words uses ProcessModuleData
// (win32.h) instead, which the system drops with the process.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "platform/kernel/system.h"

namespace plat::win32 {

template <typename T> class PerProcessData {
public:
    // The calling process's record, made when it has none.
    T& Get() {
        std::lock_guard guard(lock_);
        std::unique_ptr<T>& data = data_[CurrentProcess()];
        if (!data) {
            data = std::make_unique<T>();
        }
        return *data;
    }
    // Drops the calling process's record.
    void Forget() {
        std::unique_ptr<T> gone;
        {
            std::lock_guard guard(lock_);
            auto found = data_.find(CurrentProcess());
            if (found == data_.end()) {
                return;
            }
            gone = std::move(found->second);
            data_.erase(found);
        }
    }

private:
    std::mutex lock_;
    std::map<ProcessId, std::unique_ptr<T>> data_;
};

} // namespace plat::win32
