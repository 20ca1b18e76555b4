#pragma once

#include <atomic>
#include <thread>

/** Another client of the display that keeps giving the keyboard focus to windows it makes and at
    once destroys, on a thread and a connection of its own, as a busy desktop does: the window
    that a program finds focused may be gone by the program's next request about it.

    Made and deleted on one thread; rounds() may be read on any.
*/
class FocusChurn
{
public:
    FocusChurn();
    ~FocusChurn();

    /** How many windows have taken the focus and gone so far. */
    int rounds() const { return completed.load(); }

private:
    void run();

    std::atomic<bool> stopping { false };
    std::atomic<int> completed { 0 };
    std::thread thread;

    FocusChurn (const FocusChurn&) = delete;
    FocusChurn& operator= (const FocusChurn&) = delete;
};
