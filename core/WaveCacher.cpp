/*
 * Reserves room for reservedPoints values, then fills the first initialPoints with -1.
 */
#include "core/WaveCacher.h"

WaveCacher::WaveCacher (WaveGenerator* sourceGenerator)
    : source (sourceGenerator)
{
    points.ensureStorageAllocated (reservedPoints);
    points.insertMultiple (0, -1.0f, initialPoints);
}

WaveCacher::~WaveCacher() = default;
