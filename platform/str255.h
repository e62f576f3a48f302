// Str255, the door's text, is part of the door kit's public interface.
#pragma once

#include "quenlow/str255.h"
