#pragma once

/** Ends this program's children that never reached their exec. Under ThreadSanitizer a child
    that a hosted plug-in module's JUCE forks to run gsettings (when it first makes its desktop)
    can deadlock in the sanitizer's allocator before its exec, and would spin for ever after the
    test ends; such a child still runs this program. Call it from the test thread once the
    hosted modules are done, e.g. in a suite's TearDownTestSuite.
*/
void endChildrenStuckBeforeExec();
