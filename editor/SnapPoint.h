#pragma once

namespace Orvane
{
/** One point of a knob's value ring: where the arc of a value ends, in the
    knob's own pixel coordinates, with the value it stands for and that
    value's place in the range (0 to 1). */
struct SnapPoint
{
    float x = 0.0f;
    float y = 0.0f;
    float value = 0.0f;
    float proportion = 0.0f;
};
} // namespace Orvane
