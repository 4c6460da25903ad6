// The scheduler that plays the main thread's in every network test of one test program: the HTTP
// client keeps the scheduler it first sees for the whole process, so all tests share this one.
#pragma once

#include <memory>

#include "base/PMScheduler.h"

namespace pellum2d {
namespace network {

inline std::shared_ptr<Scheduler> programScheduler()
{
    static const std::shared_ptr<Scheduler> scheduler = std::make_shared<Scheduler>();
    return scheduler;
}

} // namespace network
} // namespace pellum2d
