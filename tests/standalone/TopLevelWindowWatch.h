#pragma once

#include <vector>

struct _XDisplay;

/** The top-level windows that are made and taken down on the display while it watches, as a
    window manager sees them, through an X connection of its own. Window ids are X window ids.

    Threads: the test's thread only.
*/
class TopLevelWindowWatch
{
public:
    TopLevelWindowWatch();
    ~TopLevelWindowWatch();

    bool isOpen() const { return display != nullptr; }

    /** Takes in what the display has reported by now. */
    void update();

    const std::vector<unsigned long>& made() const { return madeWindows; }
    const std::vector<unsigned long>& takenDown() const { return takenDownWindows; }

private:
    _XDisplay* display;
    std::vector<unsigned long> madeWindows, takenDownWindows;

    TopLevelWindowWatch (const TopLevelWindowWatch&) = delete;
    TopLevelWindowWatch& operator= (const TopLevelWindowWatch&) = delete;
};
