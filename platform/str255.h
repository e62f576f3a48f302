// Str255, the door's text, is part of the door kit's public interface: include "quenlow/str255.h"
// itself. This forwarder is kept only until its last user (door/input/chat.h) includes that.
#pragma once

#include "quenlow/str255.h"
