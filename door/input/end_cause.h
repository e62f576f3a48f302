// The cause of an end of call, in the call log's words, from the message the key wait ends it
// with.
#pragma once

#include <string_view>

#include "platform/str255.h"

// "carrier lost", "inactivity", "time used up"; any other message as it is.
std::string_view EndCauseOf(const Str255& message);
