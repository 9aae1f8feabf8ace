#pragma once
#include <mutex>

// The row-cache lock must admit the thread that already holds it.
using CriticalSection = std::recursive_mutex;
using CriticalSectionGuard = std::lock_guard<CriticalSection>;
