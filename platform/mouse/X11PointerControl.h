#pragma once
// The X server's pointer control (XChangePointerControl / XGetPointerControl), reached through libX11
// loaded at run time, over a connection of the caller's own (so any thread may call). Without libX11 or
// without a reachable display every call fails and changes nothing.
//
// The core protocol has one multiplier (numerator / denominator) applied beyond a threshold of pixels
// per motion event. Pointer speed and acceleration are folded into it (pointerControlFor):
//   multiplier = speed / 10 (10 is the neutral speed), times (level + 1) when acceleration is on;
//   threshold  = the first threshold when acceleration is on (at least 1), else 1, so that the
//                multiplier acts on every motion but the smallest one as a plain speed.

#include "platform/mouse/MouseParameters.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kv::mouse {

struct X11PointerControl {
    int numerator = 1;
    int denominator = 1;
    int threshold = 1;
    friend bool operator==(const X11PointerControl&, const X11PointerControl&) = default;
};

X11PointerControl pointerControlFor(int speed, const PointerAcceleration& acceleration);

// Sets the pointer control on `display` (empty: the DISPLAY of the environment). Values that the server
// would refuse (not positive) are refused here: false, nothing sent.
bool x11SetPointerControl(const QByteArray& display, const X11PointerControl& control,
                          QString* error = nullptr);
std::optional<X11PointerControl> x11GetPointerControl(const QByteArray& display, QString* error = nullptr);

} // namespace kv::mouse
