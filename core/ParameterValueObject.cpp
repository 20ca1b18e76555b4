/*
 * Keeps a parameter's plain value in an atomic cache that every thread reads. Each write tries
 * valueLock, maps or shapes the number, clamps it into the range, then publishes it to the
 * juce::Value: at once on the message thread, or through the relay from any other. Unit, quantise,
 * scale and range changes hold valueLock throughout and write the reshaped value back through
 * setValue, whose try-lock succeeds for the thread already holding the re-entrant lock. Saving and
 * loading translate an automated value between its stored resting position and the plain value.
 * Colour and icon changes are posted to the message thread.
 */
#include "core/ParameterValueObject.h"
#include "core/ParameterAutomator.h"
#include "core/ParameterUnits.h"
#include "platform/MessageThread.h"
#include "platform/WholeNumber.h"

namespace
{
    const juce::Identifier unitsKey ("units"), minKey ("min"), maxKey ("max"), quantiseKey ("QIndex"),
        valueKey ("value"), automatorType ("Automator");

    bool isOnMessageThread()
    {
        return MessageThread::isCurrent();
    }

    double clampNormalised (double x)
    {
        return juce::jlimit (0.0, 1.0, x);
    }
}

ParameterValueObject::ParameterValueObject()
    : value (juce::var (0))
{
    // Made here, on the creating thread, so that later posts from any thread only read it.
    juce::WeakReference<ParameterValueObject> makeMaster (this);
}

ParameterValueObject::~ParameterValueObject()
{
    // The published pointer is cleared before the automator is destroyed, so readers that load it
    // afterwards find null. Clearing the master reference then makes pending colour and icon posts
    // find nothing.
    publishedAutomator = nullptr;
    automator.reset();
    masterReference.clear();
}

double ParameterValueObject::tempo() const
{
    // A tempo of 0 here counts as 120 in the unit conversions.
    return sharedData->position.getBpm();
}

double ParameterValueObject::beatsPerBar() const
{
    return (double) sharedData->position.getTimeSigNumerator();
}

juce::var ParameterValueObject::getValue() const
{
    return cachedValue.load();
}

double ParameterValueObject::shapeForWrite (double x) const
{
    // Magnitudes up to about 1e-8 become exactly 0, which quantiseValue returns unchanged.
    if (std::abs (x) <= (double) 1e-8f)
        x = 0.0;

    // Quantising takes precedence over the scale: with mode straight, 5 becomes 4, then is clamped
    // into the range. A snapped value is clamped later, by storeLocked.
    if (quantiseMode != 0)
        return juce::jlimit (minimum.load(), maximum.load(), ParameterUnits::quantiseValue (x, quantiseMode));

    if (scaleMask != ParameterUnits::noScale)
        return ParameterUnits::snapToScale (scaleMask, x);

    return x;
}

void ParameterValueObject::storeLocked (double x)
{
    // Clamps into the current range: in 0..1, 1.2 stores 1 and -0.3 stores 0. Callers hold
    // valueLock.
    cachedValue = x < minimum ? minimum.load() : juce::jmin (maximum.load(), x);
}

void ParameterValueObject::publish()
{
    // Off the message thread, the juce::Value and its listeners are left to the relay, which calls
    // publishCachedValue there.
    if (isOnMessageThread())
        publishCachedValue();
    else
        publishRelay.raise();
}

void ParameterValueObject::publishCachedValue()
{
    // Always the latest stored value, whichever write stored it: the juce::Value converges on it.
    value = cachedValue.load();
}

void ParameterValueObject::setValue (const juce::var& plainValue)
{
    tryWrite ((double) plainValue, false);
}

void ParameterValueObject::setNormalisedValue (const juce::var& normalisedValue)
{
    tryWrite ((double) normalisedValue, true);
}

void ParameterValueObject::tryWrite (double x, bool normalised)
{
    // NaN is dropped before the lock, so it never reaches the cache.
    if (std::isnan (x))
        return;

    {
        const juce::ScopedTryLock tl (valueLock);

        // A busy lock drops the write, and nothing is published.
        if (! tl.isLocked())
            return;

        // A position maps linearly, without skew: in 20..20000, 0.5 gives 10010.
        if (normalised)
            x = minimum + (maximum - minimum) * clampNormalised (x);

        storeLocked (shapeForWrite (x));
    }

    publish();
}

void ParameterValueObject::setFromAutomator (const juce::var& normalisedValue)
{
    {
        // The automator steps every block; a block that finds the lock busy is skipped rather
        // than making the audio thread wait, and the next block writes afresh.
        const juce::ScopedTryLock tl (valueLock);

        if (! tl.isLocked())
            return;

        // Mapped in single precision, then quantised and snapped. setQuantiseAndUnits and
        // setScaleMask each turn the other off, so normally only one of the two changes x. Unlike
        // shapeForWrite, there is no flush to 0 and no clamp before storeLocked.
        const auto lo = (float) minimum.load();
        const auto hi = (float) maximum.load();
        auto x = (double) (lo + (hi - lo) * (float) clampNormalised ((double) normalisedValue));

        if (quantiseMode != 0)
            x = ParameterUnits::quantiseValue (x, quantiseMode);

        if (scaleMask != ParameterUnits::noScale)
            x = ParameterUnits::snapToScale (scaleMask, x);

        storeLocked (x);
    }

    publish();
}

double ParameterValueObject::getDisplayValue() const
{
    // While automated, the control shows the automator's resting base rather than the moving
    // value.
    if (isAutomatorEnabled())
        return getAutomator()->getBaseValue();

    return getNormalisedValue();
}

double ParameterValueObject::applySkew (double proportion) const
{
    return raiseBySkew (proportion, false);
}

double ParameterValueObject::removeSkew (double position) const
{
    return raiseBySkew (position, true);
}

double ParameterValueObject::raiseBySkew (double x, bool inverse) const
{
    const auto s = (float) skew.load();

    if (skew.load() == 1.0)
        return x;

    // 0 maps to 0 in both directions.
    if ((float) x == 0.0f)
        return 0.0;

    // applySkew raises x to s and removeSkew to 1/s, in float, clamped to 0..1: at skew 0.3, 0.5
    // becomes about 0.812, and removeSkew takes it back.
    return juce::jlimit (0.0f, 1.0f, std::pow ((float) x, inverse ? 1.0f / s : s));
}

void ParameterValueObject::setRange (double newMinimum, double newMaximum)
{
    // Equal bounds and NaN bounds fail this test and change nothing.
    if (! (newMinimum < newMaximum))
        return;

    {
        // A full lock, so the change waits for a running write instead of being dropped.
        const juce::ScopedLock sl (valueLock);
        minimum = newMinimum;
        maximum = newMaximum;
    }

    // Runs after the lock is released. The value is clamped again and passes through
    // shapeForWrite, so the current quantise mode or scale applies to it.
    setValue (juce::jlimit (newMinimum, newMaximum, (double) getValue()));
}

ParameterAutomator& ParameterValueObject::getOrCreateAutomator()
{
    // Once published, the automator is returned without taking the lock.
    if (auto* existing = publishedAutomator.load())
        return *existing;

    const juce::ScopedLock sl (valueLock);

    // Checked again under valueLock so that two first callers make one automator; the pointer is
    // published only after the automator is fully constructed.
    if (automator == nullptr)
    {
        automator = std::make_unique<ParameterAutomator> (this);
        publishedAutomator = automator.get();
    }

    return *automator;
}

bool ParameterValueObject::isAutomatorEnabled() const
{
    auto* current = publishedAutomator.load();
    return current != nullptr && current->isEnabled();
}

void ParameterValueObject::disableAutomator()
{
    // Makes an automator when there is none, then disables it.
    getOrCreateAutomator().setEnabled (false);
}

void ParameterValueObject::setColour (juce::Colour newColour)
{
    // Later, on the message thread that paints it. The object goes there or while that thread
    // is held (its processor's destructor), never while this runs, so the reference is sound.
    juce::WeakReference<ParameterValueObject> weakThis (this);

    MessageThread::post ([weakThis, newColour] {
        if (auto* object = weakThis.get())
        {
            // The colour is stored on the message thread; the audio thread reads it with a relaxed
            // load.
            object->colourArgb = newColour.getARGB();
            object->icon.setFill (newColour);
        }
    });
}

void ParameterValueObject::setIcon (const juce::Path& path)
{
    // As setColour.
    juce::WeakReference<ParameterValueObject> weakThis (this);

    MessageThread::post ([weakThis, path] {
        if (auto* object = weakThis.get())
        {
            auto stroke = object->icon.getStrokeType();

            // Only the thickness is forced to 3; the rest of the current stroke is kept.
            if (stroke.getStrokeThickness() != 3.0f)
            {
                stroke.setStrokeThickness (3.0f);
                object->icon.setStrokeType (stroke);
            }

            object->icon.setPath (path);
        }
    });
}

void ParameterValueObject::writeState (juce::ValueTree& child)
{
    // A reader: it takes no value lock, so that saving never makes a write from the audio
    // thread fail.
    if (juce::Thread::currentThreadShouldExit())
        return;

    auto* currentAutomator = getAutomator();
    const auto lo = minimum.load(), hi = maximum.load();
    const auto automated = isAutomatorEnabled();

    // Automated, "value" holds the resting position as the automator keeps it, on the skewed
    // scale; states saved by every earlier build hold the same, and readState reads it so.
    const auto stored = automated ? lo + (hi - lo) * currentAutomator->getBaseValue() : (double) getValue();

    child.setProperty (unitsKey, getUnits(), nullptr);
    // Range and value are stored rounded to float precision.
    child.setProperty (minKey, (double) (float) lo, nullptr);
    child.setProperty (maxKey, (double) (float) hi, nullptr);
    child.setProperty (quantiseKey, quantiseMode.load(), nullptr);
    child.setProperty (valueKey, (double) (float) stored, nullptr);

    // When not automated, any Automator child left from an earlier save is removed, so a later
    // read does not load it.
    if (automated)
    {
        auto automatorChild = child.getOrCreateChildWithName (automatorType, nullptr);
        currentAutomator->saveState (automatorChild);
    }
    else
    {
        child.removeChild (child.getChildWithName (automatorType), nullptr);
    }
}

void ParameterValueObject::readState (juce::ValueTree& child)
{
    readStateLocked (child);
    // publish runs after readStateLocked has released valueLock.
    publish();
}

void ParameterValueObject::readStateLocked (juce::ValueTree& child)
{
    const juce::ScopedLock sl (valueLock);

    // Checked under the lock: a thread asked to exit leaves every setting as it was.
    if (juce::Thread::currentThreadShouldExit())
        return;

    // Missing units keep the current ones. setUnits takes valueLock again, which the thread
    // already holding it may do.
    setUnits (child.getProperty (unitsKey, units).toString());
    // A missing or refused quantise index counts as none. Passing the current units converts
    // nothing, and passing the float-rounded range as hints sets the range again at float
    // precision.
    setQuantiseAndUnits (WholeNumber::read (child[quantiseKey], WholeNumber::refuse).value_or (ParameterUnits::noQuantise), units, (float) minimum.load(), (float) maximum.load());

    const auto lo = minimum.load(), hi = maximum.load();
    // Without a stored value, the default position maps into the range; a stored NaN falls back
    // the same way.
    auto stored = (double) child.getProperty (valueKey, lo + (hi - lo) * defaultNormalised.load());

    if (std::isnan (stored))
        stored = lo + (hi - lo) * defaultNormalised.load();

    auto automatorChild = child.getChildWithName (automatorType);

    // An automated parameter stored its resting position, which is skewed: the value it rests
    // at is that position with the skew taken off.
    if (ParameterAutomator::isEnabledInState (automatorChild))
        stored = lo + (hi - lo) * removeSkew (clampNormalised ((stored - lo) / (hi - lo)));

    // Clamped into the range. With range 0..1 and skew 0.3, an automated stored 0.812 comes out
    // near 0.5 here.
    storeLocked (juce::jlimit (lo, hi, stored));

    // An automator already enabled before this read gets the new position as its base before its
    // own state is read.
    if (isAutomatorEnabled())
        automator->setBaseValue (getNormalisedValue());

    // Without an Automator child, no automator is created and an existing one stops.
    if (automatorChild.isValid())
        getOrCreateAutomator().loadState (automatorChild);
    else if (automator != nullptr)
        automator->setEnabled (false);
}

void ParameterValueObject::setUnits (const juce::String& newUnits)
{
    const juce::ScopedLock sl (valueLock);

    // Unchanged units leave the menus and units alone.
    if (newUnits == units)
        return;

    using namespace ParameterUnits;

    if (newUnits == "Hz")
    {
        // Hz offers the rhythm menu only for a maximum below 10000; otherwise the menus stay as
        // they were.
        if (maximum < 10000.0)
            quantiseMenus = rhythmMenu;
    }
    else if (newUnits == "meas" || newUnits == "ms")
    {
        quantiseMenus = rhythmMenu;
    }
    else if (newUnits == "semis")
    {
        quantiseMenus = scaleMenu;
    }
    else if (newUnits == "%")
    {
        quantiseMenus = noMenus;
        // Clears the quantise mode; the empty units it stores are replaced by storeUnits below.
        setQuantiseAndUnits (noQuantise, {}, 0.0f, 0.0f);
    }

    storeUnits (newUnits);
}

void ParameterValueObject::storeUnits (const juce::String& newUnits)
{
    // Callers already hold valueLock; textLock guards readers such as getUnits.
    const juce::ScopedLock sl (textLock);
    units = newUnits;
}

juce::String ParameterValueObject::getUnits() const
{
    const juce::ScopedLock sl (textLock);
    return units;
}

void ParameterValueObject::setQuantiseAndUnits (int mode, const juce::String& newUnits, float lowHint, float highHint)
{
    using namespace ParameterUnits;
    const juce::ScopedLock sl (valueLock);

    // Percent units never quantise, both when switching to % and in a call without units while
    // already in %.
    if (newUnits == "%" || (newUnits.isEmpty() && units == "%"))
        mode = noQuantise;

    if (mode != noQuantise)
    {
        // Turning quantising on adds the rhythm menu to whatever is offered and clears the scale
        // mask, so snapping stops.
        if (quantiseMenus == scaleMenu)
            quantiseMenus = bothMenus;
        else if (quantiseMenus == noMenus)
            quantiseMenus = rhythmMenu;

        scaleMask = noScale;
    }

    quantiseMode = mode;

    const auto current = (double) getValue();
    const auto t = tempo(), b = beatsPerBar();
    auto v = current;

    // Converts the value only between measures and Hz, ms or seconds, at the shared tempo. At 120
    // bpm in 4/4, 2 Hz becomes 0.25 measures, and 0.25 measures becomes 500 ms.
    if (newUnits == "Hz" && units == "meas")
    {
        v = measuresToHz (v, t, b);
        // Hz from measures sets the skew to 1.
        skew = 1.0;
    }
    else if (newUnits == "meas" && units == "Hz")
        v = hzToMeasures ((float) v, t, b);
    else if (newUnits == "ms" && units == "meas")
        v = measuresToMs (v, t, b);
    else if (newUnits == "meas" && units == "ms")
        v = msToMeasures ((float) v, t, b);
    else if (newUnits == "sec" && units == "meas")
        v = v / measuresPerSecond (t, b);
    else if (newUnits == "meas" && units == "sec")
        v = msToMeasures (v * 1000.0, t, b);

    // Measures with a mode of 1 or more get the label prefix "1/" and skew 0.3; Hz and ms lose any
    // prefix.
    if (mode >= 1 && newUnits == "meas")
    {
        setLabelPrefix ("1/");
        skew = 0.3;
    }
    else if (newUnits == "Hz" || newUnits == "ms")
    {
        setLabelPrefix ({});
    }

    if (newUnits != units)
        storeUnits (newUnits);

    // Hints count only when they are not both zero and low lies below high; they then replace the
    // range and clamp the converted value.
    if (! (lowHint == 0.0f && highHint == 0.0f) && lowHint < highHint)
    {
        minimum = (double) lowHint;
        maximum = (double) highHint;
        v = juce::jlimit ((double) lowHint, (double) highHint, v);
    }

    // setValue only tries valueLock, which this thread holds, so the try succeeds; the value
    // passes through shapeForWrite with the new mode.
    if (v != current)
        setValue (v);
}

void ParameterValueObject::setScaleMask (int mask)
{
    using namespace ParameterUnits;
    const juce::ScopedLock sl (valueLock);

    // Replaces range, units and skew together; the stored value itself is left as it is.
    auto useRange = [this] (const Range& r) {
        minimum = r.minimum;
        maximum = r.maximum;
        storeUnits (r.units);
        skew = r.skew;
    };

    // noScale restores the frequency range, 20..20000 Hz at skew 0.3; any other mask sets the
    // semitone range, -24..24 at skew 1.
    if (mask == noScale)
    {
        useRange (frequencyRange);
    }
    else
    {
        // The mirror of setQuantiseAndUnits: adds the scale menu to what is offered and turns
        // quantising off.
        if (quantiseMenus == rhythmMenu)
            quantiseMenus = bothMenus;
        else if (quantiseMenus == noMenus)
            quantiseMenus = scaleMenu;

        if (quantiseMode != noQuantise)
            setQuantiseAndUnits (noQuantise, {}, 0.0f, 0.0f);

        useRange (semitoneRange);
    }

    // The mask is stored last, after the range and units have changed.
    scaleMask = mask;
}

void ParameterValueObject::setLabelPrefix (const juce::String& prefix)
{
    const juce::ScopedLock sl (textLock);
    labelPrefix = prefix;
}

juce::String ParameterValueObject::getLabelPrefix() const
{
    const juce::ScopedLock sl (textLock);
    return labelPrefix;
}
