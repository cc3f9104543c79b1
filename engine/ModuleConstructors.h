#pragma once

#include "ProcessorGraph.h"

namespace Orvane
{
/** Factory keys of the fixed processing chain, in chain order. */
enum ModuleKey
{
    inputModule = 0,
    presetEqModule = 1,
    customEqModule = 2,
    outputGainModule = 3,
    outputModule = 4
};

/** The node creators of this plug-in's processing chain: the audio input,
    the 24-band preset equaliser (+-18 dB), the 5-band custom equaliser
    (+-6 dB), the output gain (+-12 dB) and the audio output. Any thread. */
Tessarine::ModuleConstructorMap getModuleConstructors();
} // namespace Orvane
