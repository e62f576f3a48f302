// Showing a text file to the caller and on the local screen: DisplayFile (quenlow/input.h).
#pragma once

#include "quenlow/input.h"
