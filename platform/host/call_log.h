// The former name of platform/host/call_log_hooks.h, kept only while notice/main.cpp still
// includes it; include call_log_hooks.h.
#pragma once

#include "platform/host/call_log_hooks.h"
