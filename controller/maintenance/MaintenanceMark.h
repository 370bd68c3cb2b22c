#pragma once

#include <atomic>

// Clears the controller's busy mark when a maintenance operation's thread ends, however it ends.
struct MaintenanceMark
{
    explicit MaintenanceMark (std::atomic<bool>& b) : busy (b) {}
    ~MaintenanceMark() { busy = false; }
    MaintenanceMark (const MaintenanceMark&) = delete;
    MaintenanceMark& operator= (const MaintenanceMark&) = delete;

    std::atomic<bool>& busy;
};
