// SPDX-License-Identifier: MIT
#pragma once
// Between the control's values and Qt's: automation Variants to QVariants and back, and each
// event's positional parameters to its typed value. Only translation lives here; what the
// values mean is the control's.

#include <QVariant>
#include <QVariantMap>
#include <span>
#include <vector>

#include "automation/events.h"
#include "automation/variant.h"
#include "qt/receiver.h"

namespace corvane::qt {

// Empty gives an invalid QVariant, Null a nullptr, texts their bytes as U+0000..U+00FF.
QVariant toQVariant(const Variant& v);
// The reverse; fails (Failure 13) on a value with no automation form, or a text character
// beyond U+00FF.
Variant toVariant(const QVariant& v);

// The typed value of an event (a reply type, a bool, a text, …) or an invalid QVariant for an
// event without one. Throws std::invalid_argument, in words, when the values are not as many as
// the event takes.
QVariant typedEvent(int32_t id, std::span<Variant* const> params);
// An event's parameters by the names the control's event table gives them.
QVariantMap namedParams(const std::vector<EventInfo>& events, int32_t id,
                        std::span<Variant* const> params);
// The error a ControlError event carries.
Error controlError(std::span<Variant* const> params);

}  // namespace corvane::qt
